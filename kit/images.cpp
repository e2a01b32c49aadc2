// Sprite sheets: libpng decoding to RGBA, the colour key applied at load time,
// one handle per tile. The kit draws tiles itself, straight into its software
// picture: SDL's software renderer builds a rotated copy of the tile for every
// turned draw, several times the cost of sampling it. A keyed tile keeps the
// runs of its opaque pixels row by row, so an upright draw copies runs instead
// of testing every pixel.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "kit/kit_files.h"
#include "kit/kit_internal.h"

namespace {

struct Run {
    std::uint16_t start;
    std::uint16_t length;
};

struct Tile {
    int sheet = 0;
    SDL_Rect source{};
    bool opaque = false;                  // every pixel has full alpha
    bool keyed = false;                   // every pixel is fully opaque or fully clear
    std::vector<std::uint32_t> rowRuns;   // keyed: row r's runs are runs[rowRuns[r] .. rowRuns[r + 1])
    std::vector<Run> runs;
};

struct Sheet {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;   // 0xAARRGGBB pixels
    std::uint64_t serial = 0;          // never reused, unlike the pixels' memory
};

std::vector<Sheet> sheets;
std::uint64_t sheetsLoaded = 0;
std::vector<Tile> tiles;
bool colorKeySet = false;
std::uint8_t keyRed = 0, keyGreen = 0, keyBlue = 0;

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;   // 4 bytes a pixel, R G B A
};

// Decodes any PNG (palette, grey, RGB, with or without alpha, 1 to 16 bits)
// to 8-bit RGBA. Colours are taken as stored, without gamma conversion, so
// the colour key matches what the artist painted. Returns an error text, or
// nullptr on success.
const char* DecodePng(std::FILE* file, Rgba& image) {
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) return "not a PNG file";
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
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);   // no-op where alpha exists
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
    for (int y = 0; y < image.height; ++y)
        rows[y] = &image.pixels[static_cast<std::size_t>(y) * image.width * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
}

const Tile* FindTile(int handle) {
    int index = kitimpl::HandleIndex(handle, kitimpl::kImageBase, tiles.size());
    return index < 0 ? nullptr : &tiles[index];
}

// Finds whether a tile is opaque or keyed, and the opaque runs of a keyed one.
void AnalyseTile(const Sheet& sheet, Tile& tile) {
    const SDL_Rect& r = tile.source;
    bool opaque = true, keyed = true;
    for (int row = 0; row < r.h && keyed; ++row) {
        const std::uint32_t* line = sheet.argb.data() + (r.y + row) * sheet.width + r.x;
        for (int column = 0; column < r.w; ++column) {
            std::uint32_t alpha = line[column] >> 24;
            if (alpha != 255) opaque = false;
            if (alpha != 255 && alpha != 0) keyed = false;
        }
    }
    tile.opaque = opaque;
    tile.keyed = keyed && !opaque;
    if (!tile.keyed) return;
    tile.rowRuns.reserve(r.h + 1);
    for (int row = 0; row < r.h; ++row) {
        tile.rowRuns.push_back(static_cast<std::uint32_t>(tile.runs.size()));
        const std::uint32_t* line = sheet.argb.data() + (r.y + row) * sheet.width + r.x;
        for (int column = 0; column < r.w;) {
            if (line[column] >> 24 == 0) {
                ++column;
                continue;
            }
            int start = column;
            while (column < r.w && line[column] >> 24 != 0) ++column;
            tile.runs.push_back(
                Run{static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(column - start)});
        }
    }
    tile.rowRuns.push_back(static_cast<std::uint32_t>(tile.runs.size()));
}

// Upright, unscaled, at full opacity, of a tile whose visible pixels are all
// opaque: rows or runs are copied whole. Same pixels as the general path.
void CopyTile(const Sheet& sheet, const Tile& tile, int x, int y, bool transparent, bool mirror) {
    using namespace kitimpl;
    const int w = tile.source.w, h = tile.source.h;
    const int x0 = x - (w + 1) / 2, y0 = y - (h + 1) / 2;
    const int firstColumn = std::max(0, -x0), lastColumn = std::min(w, kScreenWidth - x0);
    const int firstRow = std::max(0, -y0), lastRow = std::min(h, kScreenHeight - y0);
    if (firstColumn >= lastColumn) return;
    auto* pixels = static_cast<std::uint32_t*>(kit.surface->pixels);
    const int pitch = kit.surface->pitch / 4;
    const std::uint32_t* source = sheet.argb.data() + tile.source.y * sheet.width + tile.source.x;
    const bool runs = transparent && tile.keyed;
    for (int row = firstRow; row < lastRow; ++row) {
        std::uint32_t* target = pixels + (y0 + row) * pitch + x0;
        const std::uint32_t* line = source + row * sheet.width;
        if (!runs) {
            if (!mirror) {
                std::memcpy(target + firstColumn, line + firstColumn,
                            sizeof(std::uint32_t) * (lastColumn - firstColumn));
            } else {
                for (int column = firstColumn; column < lastColumn; ++column)
                    target[column] = line[w - 1 - column];
            }
            continue;
        }
        for (std::uint32_t i = tile.rowRuns[row]; i < tile.rowRuns[row + 1]; ++i) {
            // The run's place on the target, mirrored where asked.
            int start = mirror ? w - tile.runs[i].start - tile.runs[i].length : tile.runs[i].start;
            int end = start + tile.runs[i].length;
            start = std::max(start, firstColumn);
            end = std::min(end, lastColumn);
            if (start >= end) continue;
            if (!mirror) {
                std::memcpy(target + start, line + start, sizeof(std::uint32_t) * (end - start));
            } else {
                for (int column = start; column < end; ++column) target[column] = line[w - 1 - column];
            }
        }
    }
}

// Upright and enlarged or shrunk, at full opacity, of a keyed tile drawn
// with its key: each run of opaque tile pixels covers a stretch of target
// columns found once per draw, so no pixel is tested. Same pixels as the
// general path, which samples each target pixel's centre.
void ScaleKeyedTile(const Sheet& sheet, const Tile& tile, int x, int y, double scale, bool mirror) {
    using namespace kitimpl;
    const int w = tile.source.w, h = tile.source.h;
    double extentX = w * scale / 2, extentY = h * scale / 2;
    int left = std::max(0, static_cast<int>(std::floor(x - extentX)));
    int right = std::min(kScreenWidth - 1, static_cast<int>(std::ceil(x + extentX)));
    int top = std::max(0, static_cast<int>(std::floor(y - extentY)));
    int bottom = std::min(kScreenHeight - 1, static_cast<int>(std::ceil(y + extentY)));
    if (left > right || top > bottom) return;
    // columns[k]: the unmirrored tile column under target column left + k,
    // or -1; starts[c]: the first k whose tile column is c or more.
    static std::vector<int> columns, starts;
    const int count = right - left + 1;
    columns.assign(count, -1);
    int shownEnd = 0;   // one past the last target column on the tile
    for (int k = 0; k < count; ++k) {
        double u = (left + k + 0.5 - x) / scale + w / 2.0;
        if (u >= 0 && u < w) {
            columns[k] = int(u);
            shownEnd = k + 1;
        }
    }
    starts.assign(w + 1, shownEnd);
    for (int k = count - 1; k >= 0; --k)
        if (columns[k] >= 0) starts[columns[k]] = k;
    for (int c = w - 1; c >= 0; --c) starts[c] = std::min(starts[c], starts[c + 1]);
    auto* pixels = static_cast<std::uint32_t*>(kit.surface->pixels);
    const int pitch = kit.surface->pitch / 4;
    const std::uint32_t* source = sheet.argb.data() + tile.source.y * sheet.width + tile.source.x;
    for (int py = top; py <= bottom; ++py) {
        double v = (py + 0.5 - y) / scale + h / 2.0;
        if (v < 0 || v >= h) continue;
        const int row = int(v);
        const std::uint32_t* line = source + row * sheet.width;
        std::uint32_t* target = pixels + py * pitch + left;
        for (std::uint32_t i = tile.rowRuns[row]; i < tile.rowRuns[row + 1]; ++i) {
            // The run's unmirrored tile columns, mirrored where asked.
            int from = tile.runs[i].start, to = from + tile.runs[i].length;
            if (mirror) {
                int mirroredFrom = w - to;
                to = w - from;
                from = mirroredFrom;
            }
            const int end = starts[to];
            if (mirror) {
                for (int k = starts[from]; k < end; ++k) target[k] = line[w - 1 - columns[k]];
            } else {
                for (int k = starts[from]; k < end; ++k) target[k] = line[columns[k]];
            }
        }
    }
}

// The last tile widened, keyed by its sheet and its place on it.
struct WidenedTile {
    std::uint64_t sheet = 0;
    int x = 0, y = 0, w = 0, h = 0, k = 0;
    bool mirror = false;
    std::vector<std::uint32_t> rows;   // h rows of w * k pixels
};
WidenedTile widenedTile;

// A backdrop is owed rather than painted: the cells drawn over it next hide
// much of it, so only what stays visible is copied, once, when something
// needs the pixels beneath (a keyed or blended drawing, text, the present).
struct OwedBackdrop {
    int left = 0, top = 0;   // the widened tile's corner on the picture
    int firstX = 0, endX = 0, firstY = 0, endY = 0;
};
std::vector<OwedBackdrop> owedBackdrops;   // bottom first, all of widenedTile

// One bit a picture pixel: set where the owed backdrops no longer reach,
// painted already or covered by an opaque drawing made over them.
constexpr int kWordsPerRow = (kitimpl::kScreenWidth + 63) / 64;
std::uint64_t doneBits[kitimpl::kScreenHeight][kWordsPerRow];
bool anyDone = false;

// Bits [start, end) of a row, set.
void MarkDone(std::uint64_t* row, int start, int end) {
    while (start < end) {
        const int word = start >> 6, bit = start & 63;
        const int count = std::min(64 - bit, end - start);
        row[word] |= (count == 64 ? ~0ull : ((1ull << count) - 1)) << bit;
        start += count;
    }
}

// The first x in [x, end) whose bit is `set`, or `end`.
int NextWith(const std::uint64_t* row, int x, int end, bool set) {
    while (x < end) {
        const int word = x >> 6;
        const std::uint64_t bits = (set ? row[word] : ~row[word]) >> (x & 63);
        if (bits) return std::min(end, x + __builtin_ctzll(bits));
        x = (word + 1) << 6;
    }
    return end;
}

// Clipped to the picture; false when nothing is left.
bool ClipToPicture(SDL_Rect& box) {
    const SDL_Rect picture{0, 0, kitimpl::kScreenWidth, kitimpl::kScreenHeight};
    return SDL_IntersectRect(&box, &picture, &box) == SDL_TRUE;
}

void ForgetOwed() {
    owedBackdrops.clear();
    if (anyDone) std::memset(doneBits, 0, sizeof doneBits);
    anyDone = false;
}

// Paints what the owed backdrops still owe inside `box` (the whole picture
// when null); that part then owes nothing more.
void PayOwed(const SDL_Rect* bounds) {
    using namespace kitimpl;
    if (owedBackdrops.empty()) return;
    SDL_Rect box{0, 0, kScreenWidth, kScreenHeight};
    if (bounds) {
        box = *bounds;
        if (!ClipToPicture(box)) return;
    }
    auto* pixels = static_cast<std::uint32_t*>(kit.surface->pixels);
    const int pitch = kit.surface->pitch / 4;
    const WidenedTile& widened = widenedTile;
    const int rowLength = widened.w * widened.k;
    for (int py = box.y; py < box.y + box.h; ++py) {
        std::uint64_t* done = doneBits[py];
        for (const OwedBackdrop& owed : owedBackdrops) {
            if (py < owed.firstY || py >= owed.endY) continue;
            const int from = std::max(box.x, owed.firstX), to = std::min(box.x + box.w, owed.endX);
            const std::uint32_t* line = widened.rows.data() +
                                        static_cast<std::size_t>((py - owed.top) / widened.k) * rowLength;
            std::uint32_t* target = pixels + py * pitch;
            for (int x = NextWith(done, from, to, false); x < to;) {
                const int stop = NextWith(done, x, to, true);
                std::memcpy(target + x, line + (x - owed.left), sizeof(std::uint32_t) * (stop - x));
                x = NextWith(done, stop, to, false);
            }
        }
        if (!bounds) continue;
        MarkDone(done, box.x, box.x + box.w);
        anyDone = true;
    }
    if (!bounds) ForgetOwed();
}

// An opaque drawing about to write every pixel of `box`: the owed backdrops
// need not paint there.
void CoverOwed(SDL_Rect box) {
    if (owedBackdrops.empty() || !ClipToPicture(box)) return;
    for (int py = box.y; py < box.y + box.h; ++py) MarkDone(doneBits[py], box.x, box.x + box.w);
    anyDone = true;
}

// Upright, opaque, at a whole scale from 2 to 8 (backdrops): each tile pixel
// becomes a block of k x k target pixels, every target row a copy of a kept
// widened tile row. With whole scales the sampling's arithmetic
// is exact, so these are the pixels the general path would sample.
void WidenTile(const Sheet& sheet, const Tile& tile, int x, int y, int k, bool mirror) {
    const int w = tile.source.w, h = tile.source.h;
    const int left = static_cast<int>(std::ceil(x - w * k / 2.0 - 0.5));
    const int top = static_cast<int>(std::ceil(y - h * k / 2.0 - 0.5));
    const int firstX = std::max(0, left), endX = std::min(kitimpl::kScreenWidth, left + w * k);
    const int firstY = std::max(0, top), endY = std::min(kitimpl::kScreenHeight, top + h * k);
    if (firstX >= endX || firstY >= endY) return;
    // A backdrop is drawn the same way frame after frame (twice a frame when
    // it scrolls), so its widened rows are made once and kept.
    WidenedTile& widened = widenedTile;
    const bool same = widened.sheet == sheet.serial && widened.x == tile.source.x &&
                      widened.y == tile.source.y && widened.w == w && widened.h == h && widened.k == k &&
                      widened.mirror == mirror;
    // What is owed lies beneath this drawing: it is paid first unless it is
    // the same picture with nothing drawn over it yet, when both stay owed.
    if (!same || anyDone) PayOwed(nullptr);
    if (!same) {
        widened = WidenedTile{sheet.serial, tile.source.x, tile.source.y, w, h, k, mirror, {}};
        widened.rows.resize(static_cast<std::size_t>(w) * k * h);
        const std::uint32_t* source = sheet.argb.data() + tile.source.y * sheet.width + tile.source.x;
        for (int r = 0; r < h; ++r) {
            const std::uint32_t* line = source + r * sheet.width;
            std::uint32_t* out = widened.rows.data() + static_cast<std::size_t>(r) * w * k;
            for (int column = 0; column < w; ++column) {
                const std::uint32_t value = line[mirror ? w - 1 - column : column] | 0xff000000u;
                for (int i = 0; i < k; ++i) *out++ = value;
            }
        }
    }
    owedBackdrops.push_back(OwedBackdrop{left, top, firstX, endX, firstY, endY});
}

// A box holding every pixel a drawing of the tile may touch.
SDL_Rect DrawBounds(const Tile& tile, int x, int y, double scale, double angle) {
    double halfWidth = tile.source.w * scale / 2 + 2, halfHeight = tile.source.h * scale / 2 + 2;
    if (angle != 0) halfWidth = halfHeight = std::hypot(halfWidth, halfHeight);
    auto clamp = [](double v) { return static_cast<int>(std::clamp(v, -2.0, 2.0 + kitimpl::kScreenWidth)); };
    const int left = clamp(std::floor(x - halfWidth)), right = clamp(std::ceil(x + halfWidth));
    const int top = clamp(std::floor(y - halfHeight)), bottom = clamp(std::ceil(y + halfHeight));
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// Puts one source pixel over a target pixel with the given opacity.
inline void PutPixel(std::uint32_t& target, std::uint32_t source, int alpha) {
    if (alpha >= 255) {
        target = source | 0xff000000u;
        return;
    }
    std::uint32_t inverse = 255 - alpha;
    std::uint32_t red = (((source >> 16) & 0xff) * alpha + ((target >> 16) & 0xff) * inverse) / 255;
    std::uint32_t green = (((source >> 8) & 0xff) * alpha + ((target >> 8) & 0xff) * inverse) / 255;
    std::uint32_t blue = ((source & 0xff) * alpha + (target & 0xff) * inverse) / 255;
    target = 0xff000000u | (red << 16) | (green << 8) | blue;
}

// Narrows [first, end) to the steps k with 0 <= a + k * d < limit.
void ClipSpan(std::int64_t a, std::int64_t d, std::int64_t limit, int& first, int& end) {
    auto floorDiv = [](std::int64_t x, std::int64_t y) {   // y > 0
        return x >= 0 ? x / y : -((-x + y - 1) / y);
    };
    auto ceilDiv = [&](std::int64_t x, std::int64_t y) { return -floorDiv(-x, y); };
    std::int64_t low, high;   // inclusive
    if (d > 0) {
        low = ceilDiv(-a, d);
        high = floorDiv(limit - 1 - a, d);
    } else if (d < 0) {
        low = ceilDiv(a - limit + 1, -d);
        high = floorDiv(a, -d);
    } else if (a >= 0 && a < limit) {
        return;
    } else {
        end = first;
        return;
    }
    if (low > first) first = static_cast<int>(std::min<std::int64_t>(low, end));
    if (high + 1 < end) end = static_cast<int>(std::max<std::int64_t>(high + 1, first));
}

// Headless drawing of a tile: every target pixel whose centre falls inside
// the turned, scaled tile takes the tile pixel under that centre (nearest).
// Mirroring flips the tile before it turns; positive angles turn clockwise on
// the screen, whose y axis points down. `put` lays one tile pixel on a target
// pixel; as a template argument it gives each way of laying pixels its own
// tight loops.
// `rowsRepeat`: what lands on a pixel depends on the tile pixel alone (an
// opaque result), so a target row that samples the row above's tile row
// copies it.
template <typename Put>
void BlitTileWith(const Sheet& sheet, const Tile& tile, int x, int y, double scale, double angle, bool mirror,
                  bool rowsRepeat, Put put) {
    using namespace kitimpl;
    const int w = tile.source.w, h = tile.source.h;
    const double c = std::cos(angle), s = std::sin(angle);
    // Extent of the turned tile around (x, y).
    double extentX = (std::fabs(c) * w + std::fabs(s) * h) * scale / 2;
    double extentY = (std::fabs(s) * w + std::fabs(c) * h) * scale / 2;
    int left = std::max(0, static_cast<int>(std::floor(x - extentX)));
    int right = std::min(kScreenWidth - 1, static_cast<int>(std::ceil(x + extentX)));
    int top = std::max(0, static_cast<int>(std::floor(y - extentY)));
    int bottom = std::min(kScreenHeight - 1, static_cast<int>(std::ceil(y + extentY)));
    if (left > right || top > bottom) return;

    auto* pixels = static_cast<std::uint32_t*>(kit.surface->pixels);
    const int pitch = kit.surface->pitch / 4;
    const std::uint32_t* source = sheet.argb.data() + tile.source.y * sheet.width + tile.source.x;

    if (angle == 0 && scale == 1) {
        // The common case, plain or mirrored: whole rows, no sampling. An odd
        // size puts the extra pixel left and above, as sampling at pixel
        // centres does.
        int x0 = x - (w + 1) / 2, y0 = y - (h + 1) / 2;
        int firstColumn = std::max(0, -x0), lastColumn = std::min(w, kScreenWidth - x0);
        int firstRow = std::max(0, -y0), lastRow = std::min(h, kScreenHeight - y0);
        for (int row = firstRow; row < lastRow; ++row) {
            std::uint32_t* target = pixels + (y0 + row) * pitch + x0;
            const std::uint32_t* line = source + row * sheet.width;
            if (mirror) {
                for (int column = firstColumn; column < lastColumn; ++column)
                    put(target[column], line[w - 1 - column]);
            } else {
                for (int column = firstColumn; column < lastColumn; ++column)
                    put(target[column], line[column]);
            }
        }
        return;
    }

    if (angle == 0) {
        // Scaled but not turned (backdrops): the tile column of each target
        // column is the same on every row, so it is worked out once.
        static std::vector<int> columns;
        columns.assign(right - left + 1, -1);
        int firstShown = right + 1, lastShown = left - 1;
        for (int px = left; px <= right; ++px) {
            double u = (px + 0.5 - x) / scale + w / 2.0;
            if (u >= 0 && u < w) {
                columns[px - left] = mirror ? w - 1 - int(u) : int(u);
                firstShown = std::min(firstShown, px);
                lastShown = std::max(lastShown, px);
            }
        }
        int previousRow = -1;
        for (int py = top; py <= bottom; ++py) {
            double v = (py + 0.5 - y) / scale + h / 2.0;
            if (v < 0 || v >= h) continue;
            std::uint32_t* target = pixels + py * pitch;
            if (rowsRepeat && int(v) == previousRow && firstShown <= lastShown) {
                // Enlarged: this row repeats the one above it pixel for pixel.
                std::memcpy(target + firstShown, target - pitch + firstShown,
                            sizeof(std::uint32_t) * (lastShown - firstShown + 1));
                continue;
            }
            previousRow = int(v);
            const std::uint32_t* line = source + int(v) * sheet.width;
            for (int px = left; px <= right; ++px) {
                int column = columns[px - left];
                if (column >= 0) put(target[px], line[column]);
            }
        }
        return;
    }

    // Tile coordinates (u, v) of a target pixel centre (px + .5, py + .5):
    // undo the turn, then the scale, then move the origin to the tile's
    // corner. Stepped in 16.16 fixed point along each row.
    const double inverse = 1.0 / scale;
    const double uStepX = c * inverse, vStepX = -s * inverse;   // per target pixel right
    const double uStepY = s * inverse, vStepY = c * inverse;    // per target pixel down
    const double originX = left + 0.5 - x, originY = top + 0.5 - y;
    const double startU = originX * uStepX + originY * uStepY + w / 2.0;
    const double startV = originX * vStepX + originY * vStepY + h / 2.0;
    constexpr double kOne = 65536.0;
    const std::int64_t du = std::llround(uStepX * kOne), dv = std::llround(vStepX * kOne);
    const std::int64_t limitU = std::int64_t(w) << 16, limitV = std::int64_t(h) << 16;
    const int count = right - left + 1;
    for (int py = top; py <= bottom; ++py) {
        std::int64_t u = static_cast<std::int64_t>(std::floor((startU + (py - top) * uStepY) * kOne));
        std::int64_t v = static_cast<std::int64_t>(std::floor((startV + (py - top) * vStepY) * kOne));
        // Only the stretch of the row that lies on the tile is visited.
        int first = 0, end = count;
        ClipSpan(u, du, limitU, first, end);
        ClipSpan(v, dv, limitV, first, end);
        if (first >= end) continue;
        u += first * du;
        v += first * dv;
        std::uint32_t* target = pixels + py * pitch + left;
        for (int k = first; k < end; ++k, u += du, v += dv) {
            int column = static_cast<int>(u >> 16), row = static_cast<int>(v >> 16);
            if (mirror) column = w - 1 - column;
            put(target[k], source[row * sheet.width + column]);
        }
    }
}

void BlitTile(const Sheet& sheet, const Tile& tile, int x, int y, double scale, double angle,
              bool transparent, bool mirror) {
    using kitimpl::kit;
    SDL_RenderFlush(kit.renderer);   // shapes queued before this tile lie beneath it
    const int alphaMod = kit.blend ? kit.blendAlpha : 255;
    if (tile.opaque) transparent = false;   // nothing to key out: the same pixels, no alpha tests
    const bool upright = alphaMod == 255 && angle == 0 && !transparent;
    const bool widens = upright && scale >= 2 && scale <= 8 && scale == std::floor(scale);
    SDL_Rect covered{0, 0, 0, 0};
    bool exact = false;
    if (upright) {
        // An opaque upright draw: a pending fill need not be painted where
        // this covers it, the box of pixels whose centres fall on the tile.
        const int w = tile.source.w, h = tile.source.h;
        int exponent = 0;
        exact = true;
        if (scale == 1) {
            covered = SDL_Rect{x - (w + 1) / 2, y - (h + 1) / 2, w, h};
        } else if (scale >= 1 && scale <= 64 && std::frexp(scale, &exponent) == 0.5) {
            // A power of two: the sampling's arithmetic is exact, so the box
            // is exactly the pixels whose centres fall on the tile.
            const double halfWidth = w * scale / 2, halfHeight = h * scale / 2;
            int left = static_cast<int>(std::ceil(x - halfWidth - 0.5));
            int right = static_cast<int>(std::ceil(x + halfWidth - 0.5));
            int top = static_cast<int>(std::ceil(y - halfHeight - 0.5));
            int bottom = static_cast<int>(std::ceil(y + halfHeight - 0.5));
            covered = SDL_Rect{left, top, right - left, bottom - top};
        } else {
            // Pixel centres px + 0.5 with 0 <= (px + 0.5 - x) / scale + w / 2 < w,
            // kept a pixel inside the bounds so rounding never reaches out.
            // Clamped before the casts: a huge scale stays a whole screen.
            auto clamp = [](double v) {
                return static_cast<int>(std::clamp(v, -2.0, 2.0 + kitimpl::kScreenWidth));
            };
            int left = clamp(std::ceil(x - w * scale / 2 - 0.5)) + 1;
            int right = clamp(std::floor(x + w * scale / 2 - 0.5)) - 1;
            int top = clamp(std::ceil(y - h * scale / 2 - 0.5)) + 1;
            int bottom = clamp(std::floor(y + h * scale / 2 - 0.5)) - 1;
            covered = SDL_Rect{left, top, std::max(0, right - left + 1), std::max(0, bottom - top + 1)};
            exact = false;
        }
        kitimpl::SettleClear(&covered, exact);
    } else {
        kitimpl::SettleClear();
    }
    // An owed backdrop beneath: a widened tile settles it itself, an exact
    // opaque one covers it, anything else has it painted first.
    if (!widens && exact) {
        CoverOwed(covered);
    } else if (!widens) {
        const SDL_Rect bounds = DrawBounds(tile, x, y, scale, angle);
        PayOwed(&bounds);
    }
    if (alphaMod == 255 && angle == 0 && scale == 1 && (tile.opaque || (transparent && tile.keyed))) {
        CopyTile(sheet, tile, x, y, transparent, mirror);
    } else if (alphaMod == 255 && angle == 0 && transparent && tile.keyed) {
        ScaleKeyedTile(sheet, tile, x, y, scale, mirror);
    } else if (widens) {
        WidenTile(sheet, tile, x, y, static_cast<int>(scale), mirror);
    } else if (alphaMod == 255 && !transparent) {
        BlitTileWith(sheet, tile, x, y, scale, angle, mirror, true,
                     [](std::uint32_t& target, std::uint32_t texel) { target = texel | 0xff000000u; });
    } else if (alphaMod == 255) {
        BlitTileWith(sheet, tile, x, y, scale, angle, mirror, tile.opaque,
                     [](std::uint32_t& target, std::uint32_t texel) {
                         std::uint32_t alpha = texel >> 24;
                         if (alpha == 255) target = texel;
                         else if (alpha > 0) PutPixel(target, texel, static_cast<int>(alpha));
                     });
    } else {
        BlitTileWith(sheet, tile, x, y, scale, angle, mirror, false,
                     [&](std::uint32_t& target, std::uint32_t texel) {
                         int alpha = (transparent ? static_cast<int>(texel >> 24) : 255) * alphaMod / 255;
                         if (alpha > 0) PutPixel(target, texel, alpha);
                     });
    }
}

}   // namespace

namespace kitimpl {

void FreeImages() {
    ForgetOwed();
    sheets.clear();
    tiles.clear();
    widenedTile = WidenedTile{};
}

void PayOwedBackdrop(const SDL_Rect* bounds) { PayOwed(bounds); }
void CoverOwedBackdrop(const SDL_Rect& box) { CoverOwed(box); }
void ForgetOwedBackdrop() { ForgetOwed(); }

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

}   // namespace kitimpl

using namespace kitimpl;

int SetColorKey(int red, int green, int blue) {
    if (Recording()) Record("SetColorKey", {double(red), double(green), double(blue)});
    colorKeySet = true;
    keyRed = static_cast<std::uint8_t>(red);
    keyGreen = static_cast<std::uint8_t>(green);
    keyBlue = static_cast<std::uint8_t>(blue);
    return 0;
}

int LoadImageTiles(const char* path, int total, int across, int down, int tileWidth, int tileHeight,
                   int* handles, int unused) {
    if (Recording())
        Record("LoadImageTiles",
               {double(total), double(across), double(down), double(tileWidth), double(tileHeight),
                double(unused)},
               path);
    std::string host = HostPath(path);
    const char* shown = path ? path : "";
    if (!kit.started || !kit.surface) {
        KitLog("LoadImageTiles: \"%s\": the kit is not started", shown);
        return -1;
    }
    if (total <= 0 || across <= 0 || down <= 0 || tileWidth <= 0 || tileHeight <= 0 ||
        total > across * down || !handles) {
        KitLog("LoadImageTiles: \"%s\": bad tile grid (%d tiles, %d x %d of %d x %d)", shown, total, across,
               down, tileWidth, tileHeight);
        return -1;
    }
    std::string cause;
    std::FILE* file = OpenRegularFile(host.c_str(), cause);   // a FIFO would hold start-up for ever
    if (!file) {
        KitLog("LoadImageTiles: cannot open \"%s\" (%s): %s", shown, host.c_str(), cause.c_str());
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
        KitLog("LoadImageTiles: \"%s\" (%s) is %d x %d, too small for %d x %d tiles of %d x %d", shown,
               host.c_str(), image.width, image.height, across, down, tileWidth, tileHeight);
        return -1;
    }
    if (colorKeySet) {
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            std::uint8_t* p = &image.pixels[i];
            if (p[0] == keyRed && p[1] == keyGreen && p[2] == keyBlue) p[3] = 0;
        }
    }
    Sheet sheet;
    sheet.width = image.width;
    sheet.height = image.height;
    sheet.serial = ++sheetsLoaded;
    sheet.argb.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < sheet.argb.size(); ++i) {
        const std::uint8_t* p = &image.pixels[i * 4];
        sheet.argb[i] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) |
                        (std::uint32_t(p[1]) << 8) | p[2];
    }
    int sheetIndex = static_cast<int>(sheets.size());
    sheets.push_back(std::move(sheet));
    for (int i = 0; i < total; ++i) {
        Tile tile;
        tile.sheet = sheetIndex;
        tile.source = SDL_Rect{(i % across) * tileWidth, (i / across) * tileHeight, tileWidth, tileHeight};
        AnalyseTile(sheets.back(), tile);
        handles[i] = kImageBase + static_cast<int>(tiles.size());
        tiles.push_back(std::move(tile));
    }
    return 0;
}

// Draws the tile centred on (x, y), scaled, turned clockwise by `angle`
// radians, mirrored first when asked. Draws wholly outside the picture are
// dropped before any rotation work: a frame costs what is visible.
int DrawImageRotated(int x, int y, double scale, double angle, int handle, int transparent, int mirror) {
    if (Recording())
        Record("DrawImageRotated",
               {double(x), double(y), scale, angle, double(handle), double(transparent), double(mirror)});
    const Tile* tile = FindTile(handle);
    if (!tile) return -1;
    if (!CanDraw() || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(angle)) return 0;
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
    BlitTile(sheets[tile->sheet], *tile, x, y, scale, angle, transparent != 0, mirror != 0);
    return 0;
}
