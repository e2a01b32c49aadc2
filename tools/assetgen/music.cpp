#include "music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "text_source.h"

namespace ag {

namespace {

struct Part {
  std::string name;
  int channel = 0, program = 0, volume = 100, pan = 64, reverb = 40;
  int chorus = -1;  // -1: the synthesiser's own setting, and no message for it
  double gate = 0.9;
  int accent = 14;  // velocity the weakest places in a bar lose against its first beat
  int swell = 10;   // velocity a phrase gains from its edges to its middle
  int phrase = 4;   // bars a phrase lasts
  int line = 0;
  std::vector<std::string> tokens;
};

// Drum names for channel 10, General MIDI percussion keys.
const std::map<std::string, int> kDrums = {
    {"K", 36}, {"S", 38}, {"P", 39}, {"H", 42}, {"O", 46}, {"C", 49}, {"R", 51},
    {"T", 50}, {"M", 47}, {"L", 45}, {"B", 54}, {"W", 76}, {"X", 37},
};

int NoteNumber(const std::string& s) {
  auto d = kDrums.find(s);
  if (d != kDrums.end()) return d->second;
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  if (s.size() < 2 || s[0] < 'a' || s[0] > 'g') throw std::runtime_error("bad note " + s);
  int n = base[s[0] - 'a'];
  size_t i = 1;
  if (s[i] == '#') n += 1, ++i;
  else if (s[i] == 'b' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) n -= 1, ++i;
  if (i >= s.size()) throw std::runtime_error("note without octave " + s);
  int octave = std::stoi(s.substr(i));
  int key = (octave + 1) * 12 + n;
  if (key < 0 || key > 127) throw std::runtime_error("note out of range " + s);
  return key;
}

class Composer {
  public:
  explicit Composer(const std::string& path) : path_(path) {}

  Song Run() {
    for (const auto& l : ReadSource(path_)) {
      const auto& t = l.tokens;
      line_ = l.number;
      if (t[0] == "tempo") {
        song_.tempo = std::stod(t.at(1));
      } else if (t[0] == "bars") {
        song_.bars = std::stoi(t.at(1));
      } else if (t[0] == "define") {
        if (t.size() < 3) Fail("define NAME tokens...");
        defines_[t[1]] = std::vector<std::string>(t.begin() + 2, t.end());
      } else if (t[0] == "part") {
        Part p;
        p.name = t.size() > 1 ? t[1] : "";
        p.line = l.number;
        for (size_t i = 2; i < t.size(); ++i) {
          size_t eq = t[i].find('=');
          if (eq == std::string::npos) Fail("part settings are key=value");
          std::string k = t[i].substr(0, eq);
          double v = std::stod(t[i].substr(eq + 1));
          if (k == "channel") p.channel = int(v) - 1;
          else if (k == "program") p.program = int(v);
          else if (k == "volume") p.volume = int(v);
          else if (k == "pan") p.pan = int(v);
          else if (k == "reverb") p.reverb = int(v);
          else if (k == "chorus") p.chorus = int(v);
          else if (k == "gate") p.gate = v;
          else if (k == "accent") p.accent = int(v);
          else if (k == "swell") p.swell = int(v);
          else if (k == "phrase") p.phrase = int(v);
          else Fail("unknown part setting " + k);
        }
        if (p.channel < 0 || p.channel > 15) Fail("channel is 1 to 16");
        if (p.phrase < 1) Fail("a phrase lasts a bar or more");
        parts_.push_back(p);
      } else {
        if (parts_.empty()) Fail("notes before the first part line");
        parts_.back().tokens.insert(parts_.back().tokens.end(), t.begin(), t.end());
      }
    }
    if (song_.bars <= 0) Fail("the list needs a bars line");
    const uint32_t end = uint32_t(song_.bars) * 4 * kTicksPerQuarter;
    MidiTrack meta;
    uint32_t us = uint32_t(std::lround(60000000.0 / song_.tempo));
    meta.events.push_back({0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}, 0});
    meta.events.push_back({0, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}, 0});
    meta.endTick = end;
    song_.tracks.push_back(meta);
    for (const Part& p : parts_) song_.tracks.push_back(Build(p, end));
    return song_;
  }

  private:
  std::string path_;
  int line_ = 0;
  Song song_;
  std::vector<Part> parts_;
  std::map<std::string, std::vector<std::string>> defines_;

  [[noreturn]] void Fail(const std::string& why) const { throw SourceError(path_, line_, why); }

  // Expands @NAME phrases and [ ... ]*N repeats into a flat list.
  void Expand(const std::vector<std::string>& in, std::vector<std::string>& out, int depth) {
    if (depth > 20) Fail("phrases nest too deep");
    for (size_t i = 0; i < in.size(); ++i) {
      const std::string& tok = in[i];
      if (tok[0] == '@') {
        auto it = defines_.find(tok.substr(1));
        if (it == defines_.end()) Fail("no phrase " + tok);
        Expand(it->second, out, depth + 1);
      } else if (tok == "[") {
        int level = 1;
        size_t j = i + 1;
        for (; j < in.size(); ++j) {
          if (in[j] == "[") ++level;
          else if (in[j].rfind("]", 0) == 0 && --level == 0) break;
        }
        if (j == in.size()) Fail("[ without ]");
        int times = in[j].size() > 2 && in[j][1] == '*' ? std::stoi(in[j].substr(2)) : 1;
        std::vector<std::string> inner(in.begin() + long(i) + 1, in.begin() + long(j));
        for (int k = 0; k < times; ++k) Expand(inner, out, depth + 1);
        i = j;
      } else if (tok[0] == ']') {
        Fail("] without [");
      } else {
        out.push_back(tok);
      }
    }
  }

  // How hard a note is struck: the part's level (v=N), the weight of its place in the bar, where it falls
  // in its phrase, and its own mark (! accented, ? a ghost note). The level is the loudest an unmarked
  // note gets, on a first beat in the middle of a phrase, so accents never push a track into clipping.
  static uint8_t Velocity(const Part& p, int level, uint32_t tick, int mark) {
    const uint32_t bar = 4 * kTicksPerQuarter, beat = kTicksPerQuarter, at = tick % bar;
    double weight = at == 0 ? 0 : at == bar / 2 ? -0.25 : at % beat == 0 ? -0.45 : at % (beat / 2) == 0 ? -0.7 : -0.9;
    double x = double(tick % (bar * uint32_t(p.phrase))) / double(bar * uint32_t(p.phrase));
    double v = level + weight * p.accent + p.swell * (std::sin(M_PI * x) - 1) + mark;
    return uint8_t(std::clamp(int(std::lround(v)), 1, 127));
  }

  MidiTrack Build(const Part& p, uint32_t end) {
    line_ = p.line;
    std::vector<std::string> flat;
    Expand(p.tokens, flat, 0);
    MidiTrack tr;
    uint8_t ch = uint8_t(p.channel);
    std::string name = p.name;
    std::vector<uint8_t> nameEv = {0xFF, 0x03, uint8_t(name.size())};
    nameEv.insert(nameEv.end(), name.begin(), name.end());
    tr.events.push_back({0, nameEv, 0});
    if (p.channel != 9) tr.events.push_back({0, {uint8_t(0xC0 | ch), uint8_t(p.program)}, 0});
    tr.events.push_back({0, {uint8_t(0xB0 | ch), 7, uint8_t(p.volume)}, 0});
    tr.events.push_back({0, {uint8_t(0xB0 | ch), 10, uint8_t(p.pan)}, 0});
    tr.events.push_back({0, {uint8_t(0xB0 | ch), 91, uint8_t(p.reverb)}, 0});
    if (p.chorus >= 0) tr.events.push_back({0, {uint8_t(0xB0 | ch), 93, uint8_t(p.chorus)}, 0});
    uint32_t now = 0, dur = kTicksPerQuarter;
    int velocity = 96;
    std::map<int, size_t> offIndex;  // key -> its latest note-off event
    for (const std::string& tok : flat) {
      if (tok.rfind("v=", 0) == 0) {
        velocity = std::stoi(tok.substr(2));
        continue;
      }
      std::string body = tok;
      int mark = 0;
      // The mark may sit on the note (S?/16) or after its length (S/16?).
      auto takeMark = [&mark](std::string& s) {
        if (s.size() > 1 && (s.back() == '!' || s.back() == '?')) {
          mark = s.back() == '!' ? 16 : -36;
          s.pop_back();
        }
      };
      takeMark(body);
      size_t slash = body.find('/');
      if (slash != std::string::npos) {
        std::string d = body.substr(slash + 1);
        bool dotted = !d.empty() && d.back() == '.';
        if (dotted) d.pop_back();
        int den = std::stoi(d);
        if (den <= 0 || (4 * kTicksPerQuarter) % den) Fail("bad length in " + tok);
        dur = uint32_t(4 * kTicksPerQuarter / den);
        if (dotted) dur = dur * 3 / 2;
        body = body.substr(0, slash);
        takeMark(body);
      }
      if (body != "r") {
        size_t start = 0;
        while (start <= body.size()) {
          size_t plus = body.find('+', start);
          std::string one = body.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
          int key;
          try {
            key = NoteNumber(one);
          } catch (const std::exception& e) {
            Fail(p.name + ": " + e.what());
          }
          uint32_t len = p.channel == 9 ? std::min<uint32_t>(dur, kTicksPerQuarter / 4)
                                        : std::max<uint32_t>(1, uint32_t(dur * p.gate));
          // A key struck again while it still rings is let go first, so every note-on has its own note-off.
          auto ringing = offIndex.find(key);
          if (ringing != offIndex.end() && tr.events[ringing->second].tick > now) tr.events[ringing->second].tick = now;
          tr.events.push_back({now, {uint8_t(0x90 | ch), uint8_t(key), Velocity(p, velocity, now, mark)}, 1});
          // A note that would ring past the loop point stops there, so the loop restarts clean.
          offIndex[key] = tr.events.size();
          tr.events.push_back({std::min(now + len, end), {uint8_t(0x80 | ch), uint8_t(key), 0}, 0});
          if (plus == std::string::npos) break;
          start = plus + 1;
        }
      }
      now += dur;
    }
    if (now != end)
      Fail("part " + p.name + " lasts " + std::to_string(double(now) / (4 * kTicksPerQuarter)) + " bars, not " +
           std::to_string(song_.bars));
    tr.endTick = end;
    return tr;
  }
};

}  // namespace

Song ComposeSong(const std::string& path) { return Composer(path).Run(); }

}  // namespace ag
