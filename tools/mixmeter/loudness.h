// Loudness after ITU-R BS.1770 of 44.1 kHz interleaved stereo, one measure
// for the mix meter and the tests that hear the game's mixer: K-weighting,
// 100 ms steps, 400 ms blocks overlapping by 75 %, the -70 LUFS and -10 LU
// gates.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace loudness {

constexpr double kRate = 44100.0;
constexpr double kSilent = -70.0;   // the absolute gate, LUFS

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

// The K-weighting (a high shelf, then a high pass), its analogue prototypes
// taken to 44.1 kHz.
inline std::vector<Biquad> KWeighting() {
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

inline double Lufs(double power) { return power > 0 ? -0.691 + 10.0 * std::log10(power) : -1e9; }

// Mean square of the K-weighted signal, both channels summed, over each
// 100 ms step.
inline std::vector<double> StepPowers(const std::vector<std::int16_t>& stereo) {
    const long step = long(kRate / 10);
    const long frames = long(stereo.size() / 2);
    std::vector<double> powers;
    std::vector<Biquad> left = KWeighting(), right = KWeighting();
    double sum = 0;
    for (long i = 0; i < frames; ++i) {
        double l = stereo[2 * i] / 32768.0, r = stereo[2 * i + 1] / 32768.0;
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

// Integrated loudness of the steps, in LUFS; -1e9 for silence.
inline double Integrated(const std::vector<double>& powers) {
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

}   // namespace loudness
