/*
 * Provides the canvas paste and PNG file input and output through libpng. WritePng uses the
 * low-level write API with a setjmp error handler. ReadPng uses the simplified png_image API,
 * which converts any input to 8-bit RGB.
 */
#include "image.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace ag {

void Image::blit(const Image& src, int x, int y, int scale) {
  for (int sy = 0; sy < src.h; ++sy)
    for (int sx = 0; sx < src.w; ++sx) {
      Rgb c = src.px[size_t(sy) * src.w + sx];
      // Magenta source pixels are holes; every other pixel becomes a scale-by-scale block, and
      // set() drops any part that falls off the canvas.
      if (c == kClear) continue;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) set(x + sx * scale + dx, y + sy * scale + dy, c);
    }
}

void WritePng(const std::string& path, const Image& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    std::fclose(f);
    throw std::runtime_error("libpng init failed for " + path);
  }
  // libpng reports errors by a longjmp back to here, and the structs and the file are released
  // before the error is raised as an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("libpng failed writing " + path);
  }
  png_init_io(png, f);
  // Level 9 is zlib's strongest compression.
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(img.w) * 3);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      Rgb c = img.px[size_t(y) * img.w + x];
      row[size_t(x) * 3] = c.r;
      row[size_t(x) * 3 + 1] = c.g;
      row[size_t(x) * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) throw std::runtime_error("cannot finish " + path);
}

Image ReadPng(const std::string& path) {
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  // This reads only the header; the format is then forced to RGB, so alpha or palette input
  // decodes to the three bytes a pixel that the copy loop assumes.
  if (!png_image_begin_read_from_file(&pi, path.c_str())) throw std::runtime_error("cannot read png " + path);
  pi.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(pi));
  // A row stride of 0 means tightly packed rows, which matches the PNG_IMAGE_SIZE buffer.
  if (!png_image_finish_read(&pi, nullptr, buf.data(), 0, nullptr)) throw std::runtime_error("cannot decode " + path);
  Image img(int(pi.width), int(pi.height));
  for (size_t i = 0; i < img.px.size(); ++i) img.px[i] = {buf[i * 3], buf[i * 3 + 1], buf[i * 3 + 2]};
  return img;
}

}  // namespace ag
