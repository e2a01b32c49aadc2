// quorvane-assetgen: builds the game's data folder from the sources under assets/.
#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "audio.h"
#include "image.h"
#include "pictures.h"

namespace fs = std::filesystem;
using namespace ag;

namespace {

void CopyFile(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + from.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(to, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + to.string());
}

void CopyMaps(const fs::path& assets, const fs::path& out) {
  fs::path maps = assets / "maps";
  if (!fs::is_directory(maps)) return;
  for (const auto& e : fs::directory_iterator(maps)) {
    std::string name = e.path().filename().string();
    if (name == "title.txt") {
      CopyFile(e.path(), out / "media" / name);
    } else if (name.size() == 11 && name.rfind("stage", 0) == 0 && name.substr(7) == ".txt") {
      CopyFile(e.path(), out / "mapdata" / name);
    }
  }
}

std::vector<int16_t> PlainTone(double freq, double seconds) {
  const int rate = 44100;
  int n = int(seconds * rate);
  std::vector<int16_t> s(n);
  for (int i = 0; i < n; ++i) {
    double t = double(i) / rate;
    double env = std::min(1.0, std::min(t / 0.005, (seconds - t) / 0.02));
    s[i] = int16_t(std::lround(20000.0 * env * std::sin(2 * M_PI * freq * t)));
  }
  return s;
}

MidiTrack PlainTrack(int channel, int program, int baseNote, int bars) {
  MidiTrack t;
  t.events.push_back({0, {uint8_t(0xC0 | channel), uint8_t(program)}, 0});
  const uint32_t q = 480;
  static const int steps[] = {0, 4, 7, 12, 7, 4, 2, 5};
  for (int i = 0; i < bars * 4; ++i) {
    uint8_t note = uint8_t(baseNote + (channel == 9 ? (i % 2 ? 2 : 0) : steps[i % 8]));
    t.events.push_back({i * q, {uint8_t(0x90 | channel), note, 90}, 1});
    t.events.push_back({i * q + q - 20, {uint8_t(0x80 | channel), note, 0}, 0});
  }
  t.endTick = uint32_t(bars * 4) * q;
  return t;
}

struct SheetSpec {
  const char* name;
  int across, down, tileW, tileH;
};
// The sheets the game cuts at start-up; a script that draws another grid is an error.
constexpr SheetSpec kSheets[] = {
    {"char", 8, 1, 32, 32},  {"block", 10, 3, 32, 32},  {"object", 14, 1, 32, 32}, {"key", 6, 1, 32, 32},
    {"back", 5, 1, 320, 240}, {"title", 1, 1, 479, 356}, {"story", 3, 1, 320, 240},
};

// Every tile at 2x on one page with its index, transparent parts shown in the game's sky colour.
Image ContactSheet(const std::map<std::string, Sheet>& sheets, const Font& font) {
  const Rgb bg{40, 40, 48}, label{255, 255, 255}, sky{0, 255, 255};
  const int W = 1320;
  int h = 0;
  // Run once to measure, once to draw.
  auto layout = [&](bool draw, Image* out) {
    int cy = 4;
    for (const SheetSpec& spec : kSheets) {
      const Sheet& s = sheets.at(spec.name);
      int scale = s.tileW > 64 ? 1 : 2;
      if (spec.tileW == 320 && spec.tileH == 240) scale = 1;
      if (draw) font.Draw(*out, 4, cy, 1, label, spec.name);
      cy += 10;
      int cx = 4, rowH = 0;
      for (int t = 0; t < s.tiles(); ++t) {
        int cw = s.tileW * scale, ch = s.tileH * scale + 10;
        if (cx + cw > W - 4) cx = 4, cy += rowH + 4, rowH = 0;
        if (draw) {
          for (int j = 0; j < s.tileH * scale; ++j)
            for (int i = 0; i < cw; ++i) {
              Rgb c = s.img.get((t % s.across) * s.tileW + i / scale, (t / s.across) * s.tileH + j / scale);
              out->set(cx + i, cy + 9 + j, c == kClear ? sky : c);
            }
          font.Draw(*out, cx, cy, 1, label, std::to_string(t));
        }
        cx += cw + 6;
        rowH = std::max(rowH, ch);
      }
      cy += rowH + 8;
    }
    return cy;
  };
  h = layout(false, nullptr);
  Image img(W, h, bg);
  layout(true, &img);
  return img;
}

void Generate(const fs::path& assets, const fs::path& out, const std::string& contactSheet) {
  for (const char* d : {"media", "mapdata", "sound", "music", "save"}) fs::create_directories(out / d);
  Font font = ReadFont((assets / "pictures/font.txt").string());
  std::map<std::string, Sheet> sheets;
  for (const SheetSpec& spec : kSheets) {
    fs::path script = assets / "pictures" / (std::string(spec.name) + ".txt");
    RenderPictureScript(script.string(), font, sheets);
    const Sheet& s = sheets.at(spec.name);
    if (s.across != spec.across || s.down != spec.down || s.tileW != spec.tileW || s.tileH != spec.tileH)
      throw std::runtime_error(script.string() + ": sheet grid differs from what the game cuts");
    WritePng((out / "media" / (std::string(spec.name) + ".png")).string(), s.img);
  }
  if (!contactSheet.empty()) WritePng(contactSheet, ContactSheet(sheets, font));
  static const char* sounds[] = {"enter", "corsor", "cancel", "shot", "countdown", "out", "coin", "hole",
                                 "goal",  "BANANA", "attack", "dash", "start",     "jump", "01",  "02",
                                 "03",    "04",     "05",     "06",   "07",        "08"};
  int i = 0;
  for (const char* s : sounds) {
    WriteWav((out / "sound" / (std::string(s) + ".wav")).string(), PlainTone(220.0 * std::pow(2.0, i / 12.0), 0.2));
    ++i;
  }
  static const char* tracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};
  i = 0;
  for (const char* name : tracks) {
    MidiTrack tempo;
    uint32_t us = 500000 - uint32_t(i) * 30000;
    tempo.events.push_back({0, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}, 0});
    tempo.endTick = 16 * 4 * 480;
    WriteMidi((out / "music" / (std::string(name) + ".mid")).string(), 480,
              {tempo, PlainTrack(0, 0, 60 + i, 16), PlainTrack(1, 33, 36 + i, 16), PlainTrack(9, 0, 36, 16)});
    ++i;
  }
  CopyMaps(assets, out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string assets, out, contact;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--assets" && i + 1 < argc) assets = argv[++i];
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--contact-sheet" && i + 1 < argc) contact = argv[++i];
    else {
      std::fprintf(stderr, "quorvane-assetgen: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (assets.empty() || out.empty()) {
    std::fprintf(stderr, "usage: quorvane-assetgen --assets DIR --out DIR [--contact-sheet FILE.png]\n");
    return 2;
  }
  try {
    Generate(assets, out, contact);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
