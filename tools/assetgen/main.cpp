// quorvane-assetgen: builds the game's data folder from the sources under assets/.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "audio.h"
#include "image.h"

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

// Placeholder sheet: each tile a coloured square with a diamond, so tiles are told apart.
Image PlainSheet(int across, int down, int tw, int th, int hueSeed) {
  Image img(across * tw, down * th);
  for (int t = 0; t < across * down; ++t) {
    int ox = (t % across) * tw, oy = (t / across) * th;
    Rgb c{uint8_t(60 + (t * 53 + hueSeed * 31) % 190), uint8_t(60 + (t * 97 + hueSeed * 17) % 190),
          uint8_t(60 + (t * 31 + hueSeed * 71) % 190)};
    for (int y = 2; y < th - 2; ++y)
      for (int x = 2; x < tw - 2; ++x) {
        int d = std::abs(x - tw / 2) + std::abs(y - th / 2);
        img.set(ox + x, oy + y, d < tw / 4 + (t % 4) ? Rgb{255, 255, 255} : c);
      }
  }
  return img;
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

void Generate(const fs::path& assets, const fs::path& out) {
  for (const char* d : {"media", "mapdata", "sound", "music", "save"}) fs::create_directories(out / d);
  WritePng((out / "media/char.png").string(), PlainSheet(8, 1, 32, 32, 1));
  WritePng((out / "media/block.png").string(), PlainSheet(10, 3, 32, 32, 2));
  WritePng((out / "media/object.png").string(), PlainSheet(14, 1, 32, 32, 3));
  WritePng((out / "media/key.png").string(), PlainSheet(6, 1, 32, 32, 4));
  WritePng((out / "media/title.png").string(), PlainSheet(1, 1, 479, 356, 5));
  WritePng((out / "media/back.png").string(), PlainSheet(5, 1, 320, 240, 6));
  WritePng((out / "media/story.png").string(), PlainSheet(3, 1, 320, 240, 7));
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
  std::string assets, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--assets" && i + 1 < argc) assets = argv[++i];
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else {
      std::fprintf(stderr, "quorvane-assetgen: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (assets.empty() || out.empty()) {
    std::fprintf(stderr, "usage: quorvane-assetgen --assets DIR --out DIR\n");
    return 2;
  }
  try {
    Generate(assets, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
