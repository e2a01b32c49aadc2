/*
 * Measures sound for the tests. It reads mono 16-bit WAV data, turns samples into an FFT power
 * spectrum, and sums that spectrum into bands, levels or shares. It also compares band vectors by
 * their shape, gauges DC offset and stereo width, and splits a MIDI file into chunks so that a
 * chosen subset can be joined again. PowerSpectrum zero-pads to a power of two and feeds the band,
 * share and level functions, while Spectrogram runs its own short windowed FFTs.
 */
#include "tests/support/sound_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "tools/mixmeter/loudness.h"

namespace qt {

namespace {

// Little-endian: byte at+n-1 is shifted in first, so bytes 44 AC 00 00 (hex) give 44100.
uint32_t Le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// In-place radix-2 FFT, so the size must be a power of two. The first loop permutes by bit
// reversal, where j is i reversed, carried from the top bit. Swapping only when i < j moves each
// pair once.
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterflies of doubling length; the twiddle w turns by e^(-2πi/len) per step.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

}   // namespace

std::vector<int16_t> ReadMonoWav(const std::string& b, int* rate) {
    std::vector<int16_t> out;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) return out;
    size_t p = 12;
    bool mono16 = false;
    // Walks the chunks; a length running past the buffer gives an empty result, and odd lengths
    // skip a pad byte.
    while (p + 8 <= b.size()) {
        std::string id = b.substr(p, 4);
        uint32_t len = Le(b, p + 4, 4);
        if (len > b.size() - p - 8) return {};
        if (id == "fmt " && len >= 16) {
            // PCM format 1, one channel, 16 bits. A data chunk is used only after such a fmt
            // chunk; otherwise the walk ends empty.
            mono16 = Le(b, p + 8, 2) == 1 && Le(b, p + 10, 2) == 1 && Le(b, p + 22, 2) == 16;
            if (rate) *rate = int(Le(b, p + 12, 4));
        } else if (id == "data" && mono16) {
            // A trailing odd byte is dropped.
            for (size_t i = 0; i + 1 < len; i += 2) out.push_back(int16_t(Le(b, p + 8 + i, 2)));
            return out;
        }
        p += 8 + len + (len & 1);
    }
    return {};
}

std::vector<double> PowerSpectrum(const std::vector<int16_t>& samples, bool hann) {
    // The size doubles until it holds every sample; the rest is zero padding. The Hann window
    // spans the samples' own length m, not n.
    size_t n = 16384;   // at least 2.7 Hz a bin, fine enough for the lowest band
    while (n < samples.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    const double m = double(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        a[i] = samples[i] / 32768.0 * (hann ? 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / m) : 1.0);
    Fft(a);
    // Bins 0 to n/2 inclusive, so power.size() - 1 is n/2.
    std::vector<double> power(n / 2 + 1);
    for (size_t i = 0; i < power.size(); ++i) power[i] = std::norm(a[i]);
    return power;
}

std::vector<double> BandAmplitudes(const std::vector<int16_t>& samples, int rate) {
    std::vector<double> power = PowerSpectrum(samples);
    // Since power.size() - 1 = n/2, this is rate/n: 44100/16384 ≈ 2.69 Hz.
    const double binHz = double(rate) / (2.0 * double(power.size() - 1));
    std::vector<double> bands;
    // Sixth-octave bands from 40 Hz while the low edge stays under 16 kHz. Each band is the root
    // of the power summed over bins in [low, high).
    for (double low = 40; low < 16000; low *= std::pow(2.0, 1.0 / 6)) {
        double high = low * std::pow(2.0, 1.0 / 6), sum = 0;
        for (size_t i = size_t(std::ceil(low / binHz)); i < power.size() && i * binHz < high; ++i)
            sum += power[i];
        bands.push_back(std::sqrt(sum));
    }
    return bands;
}

std::vector<double> Spectrogram(const std::vector<int16_t>& samples, double exponent, int rate) {
    constexpr size_t kFrame = 2048, kHop = 1024;
    // The fixed low bands are 20–60, 60–100, 100–150 and 150–200 Hz; sixth-octave edges follow
    // from 200 Hz.
    std::vector<double> edges = {20, 60, 100, 150};
    for (double f = 200; f < 16000; f *= std::pow(2.0, 1.0 / 6)) edges.push_back(f);
    // With 2048-point frames, a bin is about 21.5 Hz at 44.1 kHz.
    const double binHz = double(rate) / double(kFrame);
    std::vector<double> out;
    // Frames overlap by half. A frame past the end is zero-padded, and the output is flat: frame
    // after frame, each holding every band.
    for (size_t start = 0; start < samples.size(); start += kHop) {
        std::vector<std::complex<double>> a(kFrame);
        for (size_t i = 0; i < kFrame && start + i < samples.size(); ++i)
            a[i] = samples[start + i] / 32768.0 * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / kFrame));
        Fft(a);
        for (size_t b = 0; b + 1 < edges.size(); ++b) {
            double sum = 0;
            for (size_t i = size_t(std::ceil(edges[b] / binHz)); i * binHz < edges[b + 1]; ++i)
                sum += std::norm(a[i]);
            // The sum is power, so this is amplitude raised to `exponent`: 1 gives amplitude, 2
            // gives power.
            out.push_back(std::pow(sum, exponent / 2));
        }
    }
    return out;
}

// One minus cosine similarity, with the shorter vector padded with zeros. Equal shapes give 0 at
// any scale, and {1,0} against {0,1} gives 1. An all-zero side gives 1.
double SpectralDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        double x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        ab += x * y, aa += x * x, bb += y * y;
    }
    if (aa <= 0 || bb <= 0) return 1;
    return 1 - ab / std::sqrt(aa * bb);
}

double EnergyShareAbove(const std::vector<int16_t>& samples, double hz, int rate) {
    std::vector<double> power = PowerSpectrum(samples);
    const double binHz = double(rate) / (2.0 * double(power.size() - 1));
    double above = 0, all = 0;
    for (size_t i = 0; i < power.size(); ++i) {
        all += power[i];
        if (i * binHz >= hz) above += power[i];
    }
    // Silence gives 0 rather than dividing by zero.
    return all > 0 ? above / all : 0;
}

namespace {
double Peak(const std::vector<int16_t>& s) {
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    return peak;
}
}   // namespace

double WholeMeanShare(const std::vector<int16_t>& samples) {
    double peak = Peak(samples), sum = 0;
    if (samples.empty() || peak == 0) return 0;
    for (int16_t v : samples) sum += v;
    // The absolute mean as a share of the peak, i.e. DC offset. Empty or silent input gives 0.
    return std::fabs(sum / double(samples.size())) / peak;
}

double WorstWindowMeanShare(const std::vector<int16_t>& samples, int rate) {
    double peak = Peak(samples);
    if (samples.empty() || peak == 0) return 0;
    // A tenth of a second (4410 samples at 44.1 kHz), or the whole length if that is shorter.
    const size_t window = std::min(samples.size(), size_t(rate / 10));
    double sum = 0, worst = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        sum += samples[i];
        if (i >= window) sum -= samples[i - window];
        // A running sum: each new sample enters and the one a window back leaves. Only full
        // windows are scored.
        if (i + 1 >= window) worst = std::max(worst, std::fabs(sum));
    }
    return worst / double(window) / peak;
}

double IntegratedLoudness(const std::vector<int16_t>& stereo) {
    return loudness::Integrated(loudness::StepPowers(stereo));
}

double SideUnderMidDb(const std::vector<int16_t>& stereo) {
    double mid = 0, side = 0;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        // Interleaved L, R pairs: mid is L+R and side is L−R. Identical channels give −1e9, and
        // silence gives 0.
        double m = double(stereo[i]) + stereo[i + 1], s = double(stereo[i]) - stereo[i + 1];
        mid += m * m, side += s * s;
    }
    if (mid <= 0) return 0;
    return side > 0 ? 10 * std::log10(side / mid) : -1e9;
}

std::vector<int16_t> Downmix(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> mono(stereo.size() / 2);
    // The sum is taken in int, so it cannot wrap before halving.
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = int16_t((int(stereo[2 * i]) + stereo[2 * i + 1]) / 2);
    return mono;
}

double BandLevelDb(const std::vector<int16_t>& samples, double lowHz, double highHz, int rate) {
    if (samples.empty()) return -1e9;
    std::vector<double> power = PowerSpectrum(samples);
    // The transform length is recovered from the spectrum's size.
    const size_t n = 2 * (power.size() - 1);
    const double binHz = double(rate) / double(n);
    double band = 0;
    for (size_t i = size_t(std::ceil(lowHz / binHz)); i < power.size() && double(i) * binHz < highHz; ++i)
        band += power[i];
    // Parseval, both halves of the spectrum: the mean square over the signal's own length.
    double meanSquare = 2 * band / (double(n) * double(samples.size()));
    return meanSquare > 0 ? 10 * std::log10(meanSquare) : -1e9;
}

MidiChunks SplitMidi(const std::string& bytes) {
    MidiChunks m;
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | uint8_t(bytes[at + i]);
        return v;
    };
    // Only input starting with MThd is split; the 14-byte header is kept as it stands.
    if (bytes.size() < 14 || bytes.compare(0, 4, "MThd")) return m;
    m.header = bytes.substr(0, 14);
    for (size_t p = 14; p + 8 <= bytes.size();) {
        size_t len = be32(p + 4);
        // Any chunk whose big-endian length overruns the bytes empties the whole result.
        if (len > bytes.size() - p - 8) return {};
        std::string chunk = bytes.substr(p, 8 + len);
        // The first FF 03 meta event names the chunk, with the byte after the marker taken as the
        // name's length. With no name, an empty string keeps names and chunks index-aligned.
        size_t name = chunk.find("\xff\x03");
        m.names.push_back(name == std::string::npos || name + 3 >= chunk.size()
                              ? std::string()
                              : chunk.substr(name + 3, uint8_t(chunk[name + 2])));
        m.chunks.push_back(chunk);
        p += 8 + len;
    }
    return m;
}

std::string MidiChunks::Join(const std::vector<size_t>& which) const {
    std::string out = header;
    // Bytes 10–11 hold the big-endian track count, set to the number chosen. For example, {0, 2}
    // writes 2, then chunks 0 and 2 in that order; at() throws on a bad index.
    out[10] = char(which.size() >> 8);
    out[11] = char(which.size() & 0xff);
    for (size_t i : which) out += chunks.at(i);
    return out;
}

}   // namespace qt
