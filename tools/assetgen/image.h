// Pixel canvas and PNG output for the asset generator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ag {

struct Rgb {
  uint8_t r = 255, g = 0, b = 255;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kClear{255, 0, 255};  // magenta: the game's transparent colour

struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Image() = default;
  Image(int width, int height, Rgb fill = kClear) : w(width), h(height), px(size_t(width) * height, fill) {}
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  Rgb get(int x, int y) const { return inside(x, y) ? px[size_t(y) * w + x] : kClear; }
  void set(int x, int y, Rgb c) {
    if (inside(x, y)) px[size_t(y) * w + x] = c;
  }
  // Pastes src with its top-left corner at (x, y); magenta pixels of src are skipped.
  void blit(const Image& src, int x, int y, int scale = 1);
};

// Writes an 8-bit RGB PNG without time stamps, so the bytes only depend on the pixels.
// Throws std::runtime_error on failure.
void WritePng(const std::string& path, const Image& img);
// Reads a PNG as RGB (alpha dropped). Throws on failure.
Image ReadPng(const std::string& path);

}  // namespace ag
