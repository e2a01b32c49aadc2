// quorvane-assetgen: builds the game's data folder from the sources under assets/.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "audio.h"
#include "image.h"
#include "music.h"
#include "pictures.h"
#include "synth.h"
#include "tools/usage.h"

namespace fs = std::filesystem;
using namespace ag;

namespace {

// The whole file is read, then written; the check after close also catches an output file that
// could not be opened.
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
  // An assets folder without maps is allowed and copies nothing.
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

// Sound slots 0-21 and music tracks 0-5, named as the game asks for them.
constexpr const char* kSounds[] = {"enter", "corsor", "cancel", "shot", "countdown", "out",  "coin", "hole",
                                   "goal",  "BANANA", "attack", "dash", "start",     "jump", "01",   "02",
                                   "03",    "04",     "05",     "06",   "07",        "08"};
constexpr const char* kTracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};

struct SheetSpec {
  const char* name;
  int across, down, tileW, tileH;
};
// The sheets the game cuts at start-up; a script that draws another grid is an error.
constexpr SheetSpec kSheets[] = {
    {"char", 8, 1, 32, 32},   {"block", 10, 3, 32, 32},  {"object", 14, 1, 32, 32}, {"key", 6, 1, 32, 32},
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
      // Tiles wider than 64 px are drawn at 1x and smaller ones at 2x; the 320 by 240 spec check
      // forces 1x for those grids whatever the loaded sheet says.
      int scale = s.tileW > 64 ? 1 : 2;
      if (spec.tileW == 320 && spec.tileH == 240) scale = 1;
      if (draw) font.Draw(*out, 4, cy, 1, label, spec.name);
      cy += 10;
      int cx = 4, rowH = 0;
      for (int t = 0; t < s.tiles(); ++t) {
        // Each cell is the scaled tile plus 10 px for the index label drawn above it.
        int cw = s.tileW * scale, ch = s.tileH * scale + 10;
        // A tile that would pass the 4 px right margin starts a new row below the tallest cell so
        // far.
        if (cx + cw > W - 4) cx = 4, cy += rowH + 4, rowH = 0;
        if (draw) {
          for (int j = 0; j < s.tileH * scale; ++j)
            for (int i = 0; i < cw; ++i) {
              // Tile t sits at column t % across and row t / across of the sheet, and i / scale
              // repeats each source pixel; with across 10 and scale 2, tile 13 at i 5 reads source
              // x 3*32+2 = 98.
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
  // The dry run returns the final height, so the image made from it fits every row exactly.
  h = layout(false, nullptr);
  Image img(W, h, bg);
  layout(true, &img);
  return img;
}

void Generate(const fs::path& assets, const fs::path& out, const std::string& contactSheet) {
  // All five output folders are made up front, including save, which nothing here writes into.
  for (const char* d : {"media", "mapdata", "sound", "music", "save"}) fs::create_directories(out / d);
  Font font = ReadFont((assets / "pictures/font.txt").string());
  std::map<std::string, Sheet> sheets;
  for (const SheetSpec& spec : kSheets) {
    fs::path script = assets / "pictures" / (std::string(spec.name) + ".txt");
    RenderPictureScript(script.string(), font, sheets);
    // at() throws if the script produced no sheet of this name.
    const Sheet& s = sheets.at(spec.name);
    // A grid mismatch throws before this sheet's PNG is written.
    if (s.across != spec.across || s.down != spec.down || s.tileW != spec.tileW || s.tileH != spec.tileH)
      throw std::runtime_error(script.string() + ": sheet grid differs from what the game cuts");
    WritePng((out / "media" / (std::string(spec.name) + ".png")).string(), s.img);
  }
  // The contact sheet is drawn only after the loop, because it reads every sheet.
  if (!contactSheet.empty()) WritePng(contactSheet, ContactSheet(sheets, font));
  // Each sound name links one recipe file to a WAV with the same stem, in slot order.
  for (const char* name : kSounds)
    WriteWav((out / "sound" / (std::string(name) + ".wav")).string(),
             SynthesizeRecipe((assets / "sound" / (std::string(name) + ".txt")).string()), kSampleRate);
  for (const char* name : kTracks) {
    Song song = ComposeSong((assets / "music" / (std::string(name) + ".txt")).string());
    WriteMidi((out / "music" / (std::string(name) + ".mid")).string(), kTicksPerQuarter, song.tracks);
  }
  CopyMaps(assets, out);
}

}  // namespace

constexpr const char* kUsage =
    "usage: quorvane-assetgen --assets DIR --out DIR [--contact-sheet FILE.png]\n"
    "Builds the game's data folder (sheets, sounds, music, maps) from the sources in assets/.\n"
    "  --assets DIR              the sources: the assets/ folder (required)\n"
    "  --out DIR                 the data folder to write (required)\n"
    "  --contact-sheet FILE.png  also write every tile of every sheet, numbered, on one page\n"
    "  -h, --help                print this help and exit\n";

int main(int argc, char** argv) {
  std::string assets, out, contact;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Arguments are taken in order, so an unknown argument before -h still ends the run with
    // status 2 first.
    if (AsksForHelp(argv[i])) ExitWithUsage(kUsage, 0);
    else if (a == "--assets" && i + 1 < argc) assets = argv[++i];
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--contact-sheet" && i + 1 < argc) contact = argv[++i];
    else {
      // A value option at the very end of argv falls through to here and gets its own message;
      // both kinds of error exit with status 2.
      if (a == "--assets" || a == "--out" || a == "--contact-sheet")
        std::fprintf(stderr, "quorvane-assetgen: %s needs a value\n", a.c_str());
      else std::fprintf(stderr, "quorvane-assetgen: unknown argument %s\n", a.c_str());
      ExitWithUsage(kUsage, 2);
    }
  }
  // Both folders are required; the contact sheet is optional.
  if (assets.empty() || out.empty()) ExitWithUsage(kUsage, 2);
  try {
    Generate(assets, out, contact);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
