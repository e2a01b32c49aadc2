// Sprite sheets: libpng decoding to RGBA, the colour key applied at load time,
// one texture per sheet and one handle per tile.

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "kit/kit_internal.h"

namespace {

struct Tile {
    int sheet;
    SDL_Rect source;
};

std::vector<SDL_Texture*> sheets;
std::vector<Tile> tiles;
bool colorKeySet = false;
std::uint8_t keyRed = 0, keyGreen = 0, keyBlue = 0;

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, R G B A
};

// Decodes any PNG (palette, grey, RGB, with or without alpha, 1 to 16 bits)
// to 8-bit RGBA. Colours are taken as stored, without gamma conversion, so
// the colour key matches what the artist painted. Returns an error text, or
// nullptr on success.
const char* DecodePng(std::FILE* file, Rgba& image) {
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return "not a PNG file";
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return "out of memory";
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "damaged PNG data";
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    int colorType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);  // no-op where alpha exists
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(image.width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "unsupported PNG layout";
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    rows.resize(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = &image.pixels[static_cast<std::size_t>(y) * image.width * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
}

const Tile* FindTile(int handle) {
    int index = kitimpl::HandleIndex(handle, kitimpl::kImageBase, tiles.size());
    return index < 0 ? nullptr : &tiles[index];
}

}  // namespace

namespace kitimpl {

void FreeImages() {
    for (SDL_Texture* sheet : sheets)
        if (sheet) SDL_DestroyTexture(sheet);
    sheets.clear();
    tiles.clear();
}

void ResetImages() {
    FreeImages();
    colorKeySet = false;
    keyRed = keyGreen = keyBlue = 0;
}

bool IsImageHandle(int handle) { return FindTile(handle) != nullptr; }

bool WritePng(const char* path, const std::uint8_t* rgba, int width, int height) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace kitimpl

using namespace kitimpl;

int SetColorKey(int red, int green, int blue) {
    if (Recording()) Record("SetColorKey", {double(red), double(green), double(blue)});
    colorKeySet = true;
    keyRed = static_cast<std::uint8_t>(red);
    keyGreen = static_cast<std::uint8_t>(green);
    keyBlue = static_cast<std::uint8_t>(blue);
    return 0;
}

int LoadImageTiles(const char* path, int total, int across, int down, int tileWidth,
                   int tileHeight, int* handles, int unused) {
    if (Recording())
        Record("LoadImageTiles", {double(total), double(across), double(down), double(tileWidth),
                                  double(tileHeight), double(unused)}, path);
    std::string host = HostPath(path);
    const char* shown = path ? path : "";
    if (!kit.started || !kit.renderer) {
        KitLog("LoadImageTiles: \"%s\": the kit is not started", shown);
        return -1;
    }
    if (total <= 0 || across <= 0 || down <= 0 || tileWidth <= 0 || tileHeight <= 0 ||
        total > across * down || !handles) {
        KitLog("LoadImageTiles: \"%s\": bad tile grid (%d tiles, %d x %d of %d x %d)", shown, total,
               across, down, tileWidth, tileHeight);
        return -1;
    }
    std::FILE* file = std::fopen(host.c_str(), "rb");
    if (!file) {
        KitLog("LoadImageTiles: cannot open \"%s\" (%s): %s", shown, host.c_str(), std::strerror(errno));
        return -1;
    }
    Rgba image;
    const char* error = DecodePng(file, image);
    std::fclose(file);
    if (error) {
        KitLog("LoadImageTiles: cannot read \"%s\" (%s): %s", shown, host.c_str(), error);
        return -1;
    }
    if (image.width < across * tileWidth || image.height < down * tileHeight) {
        KitLog("LoadImageTiles: \"%s\" (%s) is %d x %d, too small for %d x %d tiles of %d x %d",
               shown, host.c_str(), image.width, image.height, across, down, tileWidth, tileHeight);
        return -1;
    }
    if (colorKeySet) {
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            std::uint8_t* p = &image.pixels[i];
            if (p[0] == keyRed && p[1] == keyGreen && p[2] == keyBlue) p[3] = 0;
        }
    }
    SDL_Texture* texture = SDL_CreateTexture(kit.renderer, SDL_PIXELFORMAT_ABGR8888,
                                             SDL_TEXTUREACCESS_STATIC, image.width, image.height);
    if (!texture || SDL_UpdateTexture(texture, nullptr, image.pixels.data(), image.width * 4) != 0) {
        KitLog("LoadImageTiles: \"%s\" (%s): cannot make a texture: %s", shown, host.c_str(), SDL_GetError());
        if (texture) SDL_DestroyTexture(texture);
        return -1;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    int sheet = static_cast<int>(sheets.size());
    sheets.push_back(texture);
    for (int i = 0; i < total; ++i) {
        SDL_Rect source{(i % across) * tileWidth, (i / across) * tileHeight, tileWidth, tileHeight};
        handles[i] = kImageBase + static_cast<int>(tiles.size());
        tiles.push_back(Tile{sheet, source});
    }
    return 0;
}

// Draws the tile centred on (x, y), scaled, turned clockwise by `angle`
// radians, mirrored first when asked. Draws wholly outside the picture are
// dropped before any rotation work: a frame costs what is visible.
int DrawImageRotated(int x, int y, double scale, double angle, int handle, int transparent,
                     int mirror) {
    if (Recording())
        Record("DrawImageRotated", {double(x), double(y), scale, angle, double(handle),
                                    double(transparent), double(mirror)});
    const Tile* tile = FindTile(handle);
    if (!tile || !CanDraw() || !(scale > 0)) return tile ? 0 : -1;
    double halfWidth = tile->source.w * scale / 2;
    double halfHeight = tile->source.h * scale / 2;
    bool turned = angle != 0;
    if (turned) {
        // Any turn stays within the circle through the corners.
        halfWidth = halfHeight = std::hypot(halfWidth, halfHeight);
    }
    if (x + halfWidth <= 0 || x - halfWidth >= kScreenWidth || y + halfHeight <= 0 ||
        y - halfHeight >= kScreenHeight)
        return 0;
    SDL_Texture* texture = sheets[tile->sheet];
    SDL_SetTextureBlendMode(texture, transparent || kit.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(texture, kit.blend ? kit.blendAlpha : 255);
    float width = static_cast<float>(tile->source.w * scale);
    float height = static_cast<float>(tile->source.h * scale);
    SDL_FRect place{x - width / 2, y - height / 2, width, height};
    SDL_RendererFlip flip = mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    if (!turned && flip == SDL_FLIP_NONE) {
        SDL_RenderCopyF(kit.renderer, texture, &tile->source, &place);
    } else {
        SDL_RenderCopyExF(kit.renderer, texture, &tile->source, &place, angle * 180.0 / M_PI, nullptr, flip);
    }
    return 0;
}
