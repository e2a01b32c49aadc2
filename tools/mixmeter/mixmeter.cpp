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

#include "tools/mixmeter/loudness.h"
#include "tools/usage.h"

namespace {

using namespace loudness;

constexpr long kFramesPerGameFrame = 735;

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
                clippedFrames, Dbfs(peak), Level(Integrated(StepPowers(mix.samples))).c_str());
    if (argc == 4) {
        if (music.samples.size() != mix.samples.size() || effects.samples.size() != mix.samples.size()) {
            std::fprintf(stderr, "\nquorvane-mixmeter: the three waves differ in length\n");
            return 2;
        }
        std::vector<double> musicPowers = StepPowers(music.samples),
                            effectPowers = StepPowers(effects.samples);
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
