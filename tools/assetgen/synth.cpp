#include "synth.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "text_source.h"

namespace ag {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Every effect is levelled by the RMS of its loudest 50 ms to this many dB below full scale, then by its
// recipe's own trim. The kit mixes effects over the music and over each other, so the level leaves room.
constexpr double kEffectLoudnessDb = -16;
// No effect peaks above this, whatever its trim: two overlapping effects still stay below full scale.
constexpr double kEffectPeakDb = -6;
constexpr double kFullScale = 32767;
// One-pole high-pass corner that takes out any offset a speaker cannot play.
constexpr double kDcBlockHz = 10;

double FromDb(double db) { return std::pow(10.0, db / 20); }

struct Voice {
  std::string wave = "sine";  // sine, square, tri, saw, noise
  double at = 0, dur = 0.1;
  double f0 = 440, f1 = 440;
  bool expSweep = true;
  double vol = 1, attack = 0.002, release = 0.02, decay = 0;  // decay: time constant of an exponential fall, 0 = none
  double duty = 0.5;
  double vibRate = 0, vibDepth = 0;    // vibrato, semitones
  double tremRate = 0, tremDepth = 0;  // tremolo, 0..1
  std::vector<double> arp;             // semitone steps cycled every arpRate seconds
  double arpRate = 0.06;
  std::string filter;  // lp, hp, bp or empty
  double cut0 = 1000, cut1 = 1000, q = 0.7;
  uint32_t seed = 1;
};

std::pair<double, double> Range(const std::string& s) {
  size_t c = s.find(':');
  if (c == std::string::npos) {
    double v = std::stod(s);
    return {v, v};
  }
  return {std::stod(s.substr(0, c)), std::stod(s.substr(c + 1))};
}

Voice ParseVoice(const std::vector<std::string>& t, const std::string& path, int line) {
  Voice v;
  for (size_t i = 1; i < t.size(); ++i) {
    size_t eq = t[i].find('=');
    if (eq == std::string::npos) throw SourceError(path, line, "voice settings are key=value, got " + t[i]);
    std::string k = t[i].substr(0, eq), val = t[i].substr(eq + 1);
    try {
      if (k == "wave") v.wave = val;
      else if (k == "at") v.at = std::stod(val);
      else if (k == "dur") v.dur = std::stod(val);
      else if (k == "f") std::tie(v.f0, v.f1) = Range(val);
      else if (k == "sweep") v.expSweep = val == "exp";
      else if (k == "vol") v.vol = std::stod(val);
      else if (k == "attack") v.attack = std::stod(val);
      else if (k == "release") v.release = std::stod(val);
      else if (k == "decay") v.decay = std::stod(val);
      else if (k == "duty") v.duty = std::stod(val);
      else if (k == "vib") std::tie(v.vibRate, v.vibDepth) = Range(val);
      else if (k == "trem") std::tie(v.tremRate, v.tremDepth) = Range(val);
      else if (k == "arp") {
        std::stringstream ss(val);
        std::string step;
        while (std::getline(ss, step, ',')) v.arp.push_back(std::stod(step));
      } else if (k == "arprate") v.arpRate = std::stod(val);
      else if (k == "filter") v.filter = val;
      else if (k == "cut") std::tie(v.cut0, v.cut1) = Range(val);
      else if (k == "q") v.q = std::stod(val);
      else if (k == "seed") v.seed = uint32_t(std::stoul(val));
      else throw SourceError(path, line, "unknown voice setting " + k);
    } catch (const std::invalid_argument&) {
      throw SourceError(path, line, "bad number in " + t[i]);
    }
  }
  if (v.wave != "sine" && v.wave != "square" && v.wave != "tri" && v.wave != "saw" && v.wave != "noise")
    throw SourceError(path, line, "unknown wave " + v.wave);
  if (v.dur <= 0) throw SourceError(path, line, "voice without duration");
  return v;
}

// The step a hard edge leaves, spread over the sample on either side of it, so square and saw edges
// carry no partials above half the sample rate that would fold back as inharmonic whine.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

double Sweep(double a, double b, double f, bool exp) {
  if (exp && a > 0 && b > 0) return a * std::pow(b / a, f);
  return a + (b - a) * f;
}

void Render(const Voice& v, std::vector<double>& out) {
  int start = int(std::lround(v.at * kSampleRate));
  int n = int(std::lround(v.dur * kSampleRate));
  double phase = 0;
  uint32_t rng = v.seed * 2654435761u + 12345u;
  double ic1 = 0, ic2 = 0;  // filter state
  for (int i = 0; i < n && start + i < int(out.size()); ++i) {
    double t = double(i) / kSampleRate, f = double(i) / n;
    double freq = Sweep(v.f0, v.f1, f, v.expSweep);
    if (!v.arp.empty()) freq *= std::pow(2.0, v.arp[size_t(t / v.arpRate) % v.arp.size()] / 12.0);
    if (v.vibRate > 0) freq *= std::pow(2.0, v.vibDepth * std::sin(kTwoPi * v.vibRate * t) / 12.0);
    const double dt = std::min(0.5, freq / kSampleRate);
    phase += dt;
    phase -= std::floor(phase);
    double s = 0;
    if (v.wave == "sine") {
      s = std::sin(kTwoPi * phase);
    } else if (v.wave == "square") {
      // A pulse narrower than half a cycle sits off centre by 2 * duty - 1; take that out too.
      double fall = phase - v.duty;
      fall -= std::floor(fall);
      s = (phase < v.duty ? 1 : -1) + PolyBlep(phase, dt) - PolyBlep(fall, dt) - (2 * v.duty - 1);
    } else if (v.wave == "tri") {
      s = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    } else if (v.wave == "saw") {
      s = 2 * phase - 1 - PolyBlep(phase, dt);
    } else {
      rng = rng * 1664525u + 1013904223u;
      s = double(rng >> 8) / double(1u << 24) * 2 - 1;
    }
    if (!v.filter.empty()) {  // state-variable filter, trapezoidal form: stable at any cutoff
      double cut = std::min(Sweep(v.cut0, v.cut1, f, true), kSampleRate * 0.45);
      double g = std::tan(M_PI * cut / kSampleRate), k = 1 / std::max(0.05, v.q);
      double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
      double v3 = s - ic2, v1 = a1 * ic1 + a2 * v3, v2 = ic2 + a2 * ic1 + a3 * v3;
      ic1 = 2 * v1 - ic1;
      ic2 = 2 * v2 - ic2;
      s = v.filter == "lp" ? v2 : v.filter == "bp" ? v1 : s - k * v1 - v2;
    }
    double env = 1;
    if (v.attack > 0 && t < v.attack) env *= t / v.attack;
    double left = v.dur - t;
    if (v.release > 0 && left < v.release) env *= std::max(0.0, left / v.release);
    if (v.decay > 0) env *= std::exp(-t / v.decay);
    if (v.tremRate > 0) env *= 1 - v.tremDepth * 0.5 * (1 + std::sin(kTwoPi * v.tremRate * t));
    out[size_t(start + i)] += s * env * v.vol;
  }
}

double LoudestWindowRms(const std::vector<double>& mix, size_t window) {
  window = std::min(window, mix.size());
  double sum = 0, best = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    sum += mix[i] * mix[i];
    if (i >= window) sum -= mix[i - window] * mix[i - window];
    if (i + 1 >= window) best = std::max(best, sum);
  }
  return std::sqrt(best / double(window));
}

}  // namespace

std::vector<int16_t> SynthesizeRecipe(const std::string& path) {
  auto lines = ReadSource(path);
  double length = 0, echoDelay = 0, echoFeedback = 0, trimDb = 0;
  std::vector<Voice> voices;
  for (const auto& l : lines) {
    const auto& t = l.tokens;
    auto number = [&](size_t i) {
      try {
        return std::stod(t[i]);
      } catch (const std::exception&) {
        throw SourceError(path, l.number, "bad number " + t[i]);
      }
    };
    if (t[0] == "length" && t.size() == 2) length = number(1);
    else if (t[0] == "gain" && t.size() == 2) trimDb = number(1);
    else if (t[0] == "echo" && t.size() == 3) echoDelay = number(1), echoFeedback = number(2);
    else if (t[0] == "voice") voices.push_back(ParseVoice(t, path, l.number));
    else throw SourceError(path, l.number, "unknown line " + t[0]);
  }
  if (length <= 0 || voices.empty()) throw std::runtime_error(path + ": a recipe needs a length and a voice");
  std::vector<double> mix(size_t(std::lround(length * kSampleRate)), 0.0);
  for (const Voice& v : voices) Render(v, mix);
  if (echoDelay > 0) {
    size_t d = size_t(std::lround(echoDelay * kSampleRate));
    for (size_t i = d; i < mix.size(); ++i) mix[i] += mix[i - d] * echoFeedback;
  }
  double in1 = 0, out1 = 0;
  const double pole = 1 - kTwoPi * kDcBlockHz / kSampleRate;
  for (double& x : mix) {
    double y = x - in1 + pole * out1;
    in1 = x;
    x = out1 = y;
  }
  // Short fades at both ends, so the effect never starts or stops with a click.
  size_t fadeIn = std::min(mix.size() / 4, size_t(kSampleRate * 0.002));
  size_t fadeOut = std::min(mix.size() / 4, size_t(kSampleRate * 0.015));
  for (size_t i = 0; i < fadeIn; ++i) mix[i] *= double(i) / fadeIn;
  for (size_t i = 0; i < fadeOut; ++i) mix[mix.size() - 1 - i] *= double(i) / fadeOut;
  double peak = 0;
  for (double s : mix) peak = std::max(peak, std::fabs(s));
  if (peak < 1e-9) throw std::runtime_error(path + ": the recipe makes silence");
  // Level by the loudest 50 ms rather than the peak alone: a bare square wave at full scale is far
  // louder than a filtered whoosh of the same peak.
  double loudest = LoudestWindowRms(mix, size_t(kSampleRate / 20));
  double gain =
      std::min(kFullScale * FromDb(kEffectPeakDb) / peak, kFullScale * FromDb(kEffectLoudnessDb + trimDb) / loudest);
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) out[i] = int16_t(std::lround(mix[i] * gain));
  return out;
}

}  // namespace ag
