// quorvane-mixmeter: measures what `quorvane-replay --mix` wrote (kUsage
// below, or quorvane-mixmeter --help).
//
// Prints one line of figures for the mix (44.1 kHz 16-bit stereo): clipped
// samples (at full scale), the game frames holding one, the peak, and the
// integrated loudness after ITU-R BS.1770 (K-weighting, 400 ms blocks, the
// -70 LUFS and -10 LU gates). Given the music alone and the effects alone of
// the same run, also their loudness, the peak of their sum before the mixer's
// clamp, and the largest short-term (3 s) margin of the effects over the
// music over the windows in which music plays throughout (no 100 ms of it
// under -70 LUFS), with the time the window ends. Exit code 2 for a file it
// cannot read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/usage.h"

namespace {

constexpr double kRate = 44100.0;
constexpr long kFramesPerGameFrame = 735;
constexpr double kSilent = -70.0;   // the absolute gate, LUFS

struct Wave {
    std::vector<std::int16_t> samples;   // interleaved stereo
    long frames() const { return long(samples.size() / 2); }
};

std::uint32_t U32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

unsigned U16(const std::string& b, std::size_t at) {
    return unsigned(std::uint8_t(b[at])) | unsigned(std::uint8_t(b[at + 1])) << 8;
}

// Reads a 44.1 kHz 16-bit stereo PCM WAV, walking its chunks.
bool ReadWave(const char* path, Wave& wave) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        std::size_t size = U32(bytes, at + 4);
        std::size_t body = at + 8;
        if (size > bytes.size() - body) return false;
        if (id == "fmt " && size >= 16) {
            format = U16(bytes, body) == 1 && U16(bytes, body + 2) == 2 && U32(bytes, body + 4) == 44100 &&
                     U16(bytes, body + 14) == 16;
        } else if (id == "data" && format) {
            wave.samples.resize(size / 2);
            for (std::size_t i = 0; i < wave.samples.size(); ++i)
                wave.samples[i] = std::int16_t(U16(bytes, body + 2 * i));
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// One biquad section, direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Step(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting of BS.1770 (a high shelf, then a high pass), its analogue
// prototypes taken to 44.1 kHz.
std::vector<Biquad> KWeighting() {
    const double pi = std::acos(-1.0);
    double k = std::tan(pi * 1681.974450955533 / kRate);
    double q = 0.7071752369554196;
    double vh = std::pow(10.0, 3.999843853973347 / 20.0);
    double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    k = std::tan(pi * 38.13547087602444 / kRate);
    q = 0.5003270373238773;
    a0 = 1.0 + k / q + k * k;
    Biquad pass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    return {shelf, pass};
}

// Mean square of the K-weighted signal, both channels summed, over each
// 100 ms step of the wave.
std::vector<double> StepPowers(const Wave& wave) {
    const long step = long(kRate / 10);
    std::vector<double> powers;
    std::vector<Biquad> left = KWeighting(), right = KWeighting();
    double sum = 0;
    for (long i = 0; i < wave.frames(); ++i) {
        double l = wave.samples[2 * i] / 32768.0, r = wave.samples[2 * i + 1] / 32768.0;
        for (Biquad& f : left) l = f.Step(l);
        for (Biquad& f : right) r = f.Step(r);
        sum += l * l + r * r;
        if ((i + 1) % step == 0) {
            powers.push_back(sum / step);
            sum = 0;
        }
    }
    return powers;
}

double Lufs(double power) { return power > 0 ? -0.691 + 10.0 * std::log10(power) : -1e9; }

// Loudness of the window of `steps` 100 ms steps ending at each step (the
// first full window on), for momentary (4) and short-term (30) loudness.
std::vector<double> Windowed(const std::vector<double>& powers, std::size_t steps) {
    std::vector<double> out;
    double sum = 0;
    for (std::size_t i = 0; i < powers.size(); ++i) {
        sum += powers[i];
        if (i >= steps) sum -= powers[i - steps];
        if (i + 1 >= steps) out.push_back(Lufs(std::max(0.0, sum) / steps));
    }
    return out;
}

// Integrated loudness: 400 ms blocks overlapping by 75 %, gated at -70 LUFS
// and then 10 LU under the loudness of the blocks that passed.
double Integrated(const std::vector<double>& powers) {
    std::vector<double> blocks;
    for (std::size_t i = 3; i < powers.size(); ++i)
        blocks.push_back((powers[i - 3] + powers[i - 2] + powers[i - 1] + powers[i]) / 4);
    auto gated = [&](double floor) {
        double sum = 0;
        long count = 0;
        for (double p : blocks)
            if (Lufs(p) > floor) sum += p, ++count;
        return count ? Lufs(sum / count) : -1e9;
    };
    double absolute = gated(kSilent);
    return absolute < -1e8 ? absolute : gated(absolute - 10.0);
}

std::string Level(double lufs) {
    if (lufs < -1e8) return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", lufs);
    return text;
}

double Dbfs(int peak) { return peak > 0 ? 20.0 * std::log10(peak / 32768.0) : -1e9; }

int PeakOf(const Wave& wave) {
    int peak = 0;
    for (std::int16_t sample : wave.samples) peak = std::max(peak, std::abs(int(sample)));
    return peak;
}

}   // namespace

constexpr const char* kUsage =
    "usage: quorvane-mixmeter MIX.wav [MUSIC.wav EFFECTS.wav]\n"
    "Measures a mix that quorvane-replay --mix wrote (44.1 kHz 16-bit stereo): its\n"
    "clipped samples, peak and loudness (ITU-R BS.1770), and given the music and the\n"
    "effects of the same run alone, their loudness and the effects' margin over the music.\n"
    "  MIX.wav             the whole mix\n"
    "  MUSIC.wav           the same run's music alone (--mix-part music)\n"
    "  EFFECTS.wav         the same run's effects alone (--mix-part effects)\n"
    "  -h, --help          print this help and exit\n"
    "Exit code 2 for a file it cannot read.\n";

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (AsksForHelp(argv[i])) ExitWithUsage(kUsage, 0);
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "quorvane-mixmeter: unknown option %s\n", argv[i]);
            ExitWithUsage(kUsage, 2);
        }
    }
    if (argc != 2 && argc != 4) ExitWithUsage(kUsage, 2);
    Wave mix, music, effects;
    for (int i = 1; i < argc; ++i) {
        Wave& wave = i == 1 ? mix : i == 2 ? music : effects;
        if (!ReadWave(argv[i], wave)) {
            std::fprintf(stderr, "quorvane-mixmeter: %s is no 44.1 kHz 16-bit stereo WAV\n", argv[i]);
            return 2;
        }
    }
    long clipped = 0, clippedFrames = 0, lastFrame = -1;
    const int peak = PeakOf(mix);
    for (std::size_t i = 0; i < mix.samples.size(); ++i) {
        if (std::abs(int(mix.samples[i])) >= 32767) {
            ++clipped;
            long frame = long(i / 2) / kFramesPerGameFrame;
            if (frame != lastFrame) ++clippedFrames, lastFrame = frame;
        }
    }
    std::printf("seconds=%.1f clipped=%ld clippedFrames=%ld peak=%.1f mix=%s", mix.frames() / kRate, clipped,
                clippedFrames, Dbfs(peak), Level(Integrated(StepPowers(mix))).c_str());
    if (argc == 4) {
        if (music.samples.size() != mix.samples.size() || effects.samples.size() != mix.samples.size()) {
            std::fprintf(stderr, "\nquorvane-mixmeter: the three waves differ in length\n");
            return 2;
        }
        std::vector<double> musicPowers = StepPowers(music), effectPowers = StepPowers(effects);
        double sumPeak = 0;
        for (std::size_t i = 0; i < mix.samples.size(); ++i)
            sumPeak = std::max(sumPeak, std::fabs(double(music.samples[i]) + effects.samples[i]));
        std::vector<double> musicShort = Windowed(musicPowers, 30), effectShort = Windowed(effectPowers, 30);
        double margin = -1e9;
        std::size_t at = 0;
        long lastSilent = -1;   // the last 100 ms step without music
        for (std::size_t i = 0; i < musicShort.size(); ++i) {
            for (std::size_t step = i == 0 ? 0 : i + 29; step <= i + 29; ++step)
                if (Lufs(musicPowers[step]) <= kSilent) lastSilent = long(step);
            if (lastSilent >= long(i) || effectShort[i] <= kSilent) continue;
            if (effectShort[i] - musicShort[i] > margin) margin = effectShort[i] - musicShort[i], at = i;
        }
        std::printf(" music=%s musicPeak=%.1f effects=%s effectsPeak=%.1f sumPeak=%.1f",
                    Level(Integrated(musicPowers)).c_str(), Dbfs(PeakOf(music)),
                    Level(Integrated(effectPowers)).c_str(), Dbfs(PeakOf(effects)),
                    sumPeak > 0 ? 20.0 * std::log10(sumPeak / 32768.0) : -1e9);
        if (margin > -1e8) std::printf(" margin=%.1f marginAt=%.1f", margin, (at + 30) / 10.0);
        else std::printf(" margin=none");
    }
    std::printf("\n");
    return 0;
}
