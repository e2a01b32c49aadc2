// The picture scripts under assets/pictures: palettes, pixel art and drawing commands, one sheet per file.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "image.h"

namespace ag {

struct Sheet {
  std::string name;
  int across = 1, down = 1, tileW = 0, tileH = 0;
  Image img;
  int tiles() const { return across * down; }
};

struct Font {
  std::map<char, std::vector<std::string>> glyphs;  // rows of '#'-free art: 'x' is ink
  int height = 7;                                   // rows down to the baseline
  int descent = 2;                                  // rows a descender hangs below it
  int TextWidth(const std::string& s, int scale) const;
  // Draws with the top-left at (x, y); only ink pixels are written.
  void Draw(Image& img, int x, int y, int scale, Rgb c, const std::string& s) const;
};

Font ReadFont(const std::string& path);

// Runs one picture script and stores its sheet in sheets (scripts may draw tiles of sheets made before them).
void RenderPictureScript(const std::string& path, const Font& font, std::map<std::string, Sheet>& sheets);

}  // namespace ag
