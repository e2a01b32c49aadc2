// Sprite sheets: decoding, the colour key, tile handles, and where a tile
// lands when it is drawn scaled, turned and mirrored.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {

namespace fs = std::filesystem;

// These are 0xRRGGBB values, the form KitReadPixel returns. Pixel functions add 0xff000000 to make
// them fully opaque.
constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kMagenta = 0xff00ff;

// Writes a PNG of the given colour type and depth; `pixel` gives 0xAARRGGBB.
void WritePng(const std::string& path, int width, int height,
              const std::function<std::uint32_t(int, int)>& pixel, int colorType = PNG_COLOR_TYPE_RGB,
              int depth = 8) {
    // An ASSERT can only stop the function it is in, so a failed open returns from WritePng alone.
    // The calling test then fails at its load.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    // For palette images, the palette is built from the distinct colour-and-alpha pairs in scan
    // order, with a matching tRNS alpha for each entry. Palette pixels therefore keep their
    // transparency.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = pixel(x, y);
                png_color c{png_byte(p >> 16), png_byte(p >> 8), png_byte(p)};
                bool known = false;
                for (std::size_t i = 0; i < palette.size(); ++i)
                    known |= palette[i].red == c.red && palette[i].green == c.green &&
                             palette[i].blue == c.blue && alphas[i] == png_byte(p >> 24);
                if (!known) {
                    palette.push_back(c);
                    alphas.push_back(png_byte(p >> 24));
                }
            }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // This is the number of bytes per channel: 1 at depth 8 and 2 at depth 16.
    int bytes = depth / 8;
    for (int y = 0; y < height; ++y) {
        std::vector<png_byte> row;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixel(x, y);
            std::uint8_t a = p >> 24, r = p >> 16, g = p >> 8, b = p;
            std::vector<std::uint8_t> channels;
            // Grey kinds write only the red byte as the grey level, so grey pixel functions must
            // set all three channels alike.
            switch (colorType) {
            case PNG_COLOR_TYPE_GRAY: channels = {r}; break;
            case PNG_COLOR_TYPE_GRAY_ALPHA: channels = {r, a}; break;
            case PNG_COLOR_TYPE_RGB: channels = {r, g, b}; break;
            case PNG_COLOR_TYPE_RGB_ALPHA: channels = {r, g, b, a}; break;
            case PNG_COLOR_TYPE_PALETTE:
                // A palette pixel writes the index of the entry matching both its colour and its
                // alpha, cast to one byte.
                for (std::size_t i = 0; i < palette.size(); ++i)
                    if (palette[i].red == r && palette[i].green == g && palette[i].blue == b &&
                        alphas[i] == a)
                        channels = {std::uint8_t(i)};
                break;
            }
            for (std::uint8_t c : channels)
                for (int k = 0; k < bytes; ++k) row.push_back(c);   // 16 bit: c * 257
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Each test works in a folder of its own named by process id, with a media subfolder, and makes it
// the current directory. Relative sheet paths and Log.txt resolve there. TearDown restores the old
// directory before removing the folder.
class KitImages : public ::testing::Test {
protected:
    void SetUp() override {
        KitResetForTests();
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("kit_images_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "media");
        fs::current_path(dir_);
        KitSetHeadless(true);
        ASSERT_EQ(StartKit(), 0);
        ClearTarget();
    }
    void TearDown() override {
        KitResetForTests();
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    // Counts pixels that do not read 0 in the half-open box [x1, x2) by [y1, y2). After
    // ClearTarget, any drawn non-black pixel counts.
    static int Lit(int x1, int y1, int x2, int y2) {
        int count = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) count += KitReadPixel(x, y) != 0;
        return count;
    }
    // Loads an 8 x 8 tile: green, with a red 2 x 2 marker in its top-left corner.
    int MarkedTile() {
        WritePng("media/marked.png", 8, 8,
                 [](int x, int y) { return 0xff000000u | (x < 2 && y < 2 ? kRed : kGreen); });
        int handle = 0;
        // The sheet was written with a forward slash but is loaded with a backslash, so the loader
        // must accept either separator. The arguments ask for one tile, one across and one down,
        // of 8 by 8.
        EXPECT_EQ(LoadImageTiles("media\\marked.png", 1, 1, 1, 8, 8, &handle, 0), 0);
        return handle;
    }
    // Where the red marker's pixels are: {left, top, right, bottom}, inclusive.
    static std::vector<int> RedBox() {
        // The box starts out empty, with left and top past the screen and right and bottom at -1.
        // A search that finds no red returns {640, 480, -1, -1}.
        int left = 640, top = 480, right = -1, bottom = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (KitReadPixel(x, y) == kRed) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return {left, top, right, bottom};
    }
    std::string LogText() {
        std::ifstream log("Log.txt");
        return std::string((std::istreambuf_iterator<char>(log)), {});
    }
    fs::path home_, dir_;
};

TEST_F(KitImages, TileLandsCentredTurnedAndMirrored) {
    int tile = MarkedTile();
    const double kQuarter = M_PI / 2;
    struct Case {
        const char* name;
        double scale, angle;
        int mirror;
        std::vector<int> red;    // marker box
        std::vector<int> tile;   // whole tile box
    } cases[] = {
        {"plain", 1, 0, 0, {196, 196, 197, 197}, {196, 196, 203, 203}},
        {"mirrored", 1, 0, 1, {202, 196, 203, 197}, {196, 196, 203, 203}},
        {"quarter turn clockwise", 1, kQuarter, 0, {202, 196, 203, 197}, {196, 196, 203, 203}},
        {"half turn", 1, M_PI, 0, {202, 202, 203, 203}, {196, 196, 203, 203}},
        {"quarter turn back", 1, -kQuarter, 0, {196, 202, 197, 203}, {196, 196, 203, 203}},
        {"mirrored, then turned clockwise", 1, kQuarter, 1, {202, 202, 203, 203}, {196, 196, 203, 203}},
        {"doubled", 2, 0, 0, {192, 192, 195, 195}, {192, 192, 207, 207}},
        {"doubled and mirrored", 2, 0, 1, {204, 192, 207, 195}, {192, 192, 207, 207}},
        {"halved", 0.5, 0, 0, {198, 198, 198, 198}, {198, 198, 201, 201}},
        {"doubled and turned", 2, kQuarter, 0, {204, 192, 207, 195}, {192, 192, 207, 207}},
        {"doubled, mirrored and turned back", 2, -kQuarter, 1, {192, 192, 195, 195}, {192, 192, 207, 207}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTarget();
        DrawImageRotated(200, 200, c.scale, c.angle, tile, 1, c.mirror);
        EXPECT_EQ(RedBox(), c.red);
        const std::vector<int>& box = c.tile;
        // The whole tile box is lit, and nothing outside it, because the count over the full
        // screen must equal the box's area.
        EXPECT_EQ(Lit(box[0], box[1], box[2] + 1, box[3] + 1), (box[2] - box[0] + 1) * (box[3] - box[1] + 1));
        EXPECT_EQ(Lit(0, 0, 640, 480), (box[2] - box[0] + 1) * (box[3] - box[1] + 1));
    }
    // An eighth of a turn: the tile's diagonal stands upright.
    ClearTarget();
    // Turned by an eighth, the half-diagonal of about 5.66 pixels reaches up past y 195. The
    // unturned square's corners stay bare. The lit area stays near 64, with 8 allowed for rounding
    // at the slanted edges.
    DrawImageRotated(200, 200, 1, M_PI / 4, tile, 1, 0);
    EXPECT_NE(KitReadPixel(200, 195), 0u);
    EXPECT_EQ(KitReadPixel(196, 196), 0u);   // the corners of the square are bare
    EXPECT_EQ(KitReadPixel(203, 203), 0u);
    EXPECT_NEAR(Lit(0, 0, 640, 480), 64, 8);   // turning keeps the area
}

TEST_F(KitImages, TurnedAndScaledDrawsSampleTheTexelUnderEachPixelCentre) {
    // Every texel of a 10 x 6 tile has its own colour.
    auto texel = [](int u, int v) {
        // Red encodes the column (40 + 20u, 40..220) and green the row (40 + 30v, 40..190). All 60
        // texels differ, so any wrong sample shows as a wrong colour.
        return 0xff000000u | std::uint32_t(40 + u * 20) << 16 | std::uint32_t(40 + v * 30) << 8 | 0x80;
    };
    WritePng("media/texels.png", 10, 6, texel);
    int tile = 0;
    ASSERT_EQ(LoadImageTiles("media/texels.png", 1, 1, 1, 10, 6, &tile, 0), 0);
    struct Case {
        int x, y;
        double scale, angle;
        int mirror;
    } cases[] = {
        {100, 100, 1, 0.3, 0}, {100, 100, 1, -2.0, 1}, {320, 240, 3.7, 1.1, 0},
        {5, 7, 2.5, 0.7, 1},   {635, 475, 4, 2.9, 0},  {200, 150, 0.8, -0.4, 1},
        {300, 200, 1.5, 0, 1}, {50, 60, 2, M_PI, 0},   {400, 300, 6, 5.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scale " << c.scale << " angle " << c.angle);
        ClearTarget();
        DrawImageRotated(c.x, c.y, c.scale, c.angle, tile, 1, c.mirror);
        int checked = 0;
        for (int py = 0; py < 480; ++py) {
            for (int px = 0; px < 640; ++px) {
                // The pixel centre in tile coordinates: undo the turn and the scale.
                double dx = px + 0.5 - c.x, dy = py + 0.5 - c.y;
                // This undoes the draw. The screen offset from the centre is turned back by the
                // angle and divided by the scale, then half the tile (5, 3) is added because draws
                // are centred on x, y.
                double u = (dx * std::cos(c.angle) + dy * std::sin(c.angle)) / c.scale + 5;
                double v = (-dx * std::sin(c.angle) + dy * std::cos(c.angle)) / c.scale + 3;
                const double e = 0.01;   // centres this close to a texel edge may go either way
                bool nearEdge = std::fabs(u - std::round(u)) < e || std::fabs(v - std::round(v)) < e;
                bool inside = u >= 0 && u < 10 && v >= 0 && v < 6;
                std::uint32_t got = KitReadPixel(px, py);
                if (nearEdge) continue;
                // Mirroring flips the column in tile space, as 9 - u, before any turn applies.
                int column = c.mirror ? 9 - int(u) : int(u);
                std::uint32_t expected = inside ? texel(column, int(v)) & 0xffffff : 0;
                ASSERT_EQ(got, expected) << "pixel " << px << "," << py;
                // Only pixels inside the tile count. The check after the loop makes sure every
                // case, even one drawn mostly off screen at 635, 475, had pixels it could test.
                checked += inside;
            }
        }
        EXPECT_GT(checked, 0);
    }
}

TEST_F(KitImages, TilesAreHandedOutRowByRow) {
    const std::uint32_t colors[6] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xffffff};
    WritePng("media/grid.png", 12, 8,
             [&](int x, int y) { return 0xff000000u | colors[(y / 4) * 3 + x / 4]; });
    int handles[6] = {};
    ASSERT_EQ(LoadImageTiles("media\\grid.png", 6, 3, 2, 4, 4, handles, 0), 0);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ClearTarget();
        DrawImageRotated(100, 100, 1, 0, handles[i], 1, 0);
        // A 4 x 4 tile centred at 100 spans 98..101. Reading both corners checks that the whole
        // tile has that colour.
        EXPECT_EQ(KitReadPixel(98, 98), colors[i]);
        EXPECT_EQ(KitReadPixel(101, 101), colors[i]);
    }
    // Handles differ from each other, and from those of a second load.
    int more[6] = {};
    // A second load of the same file must hand out six new handles, none equal to those of the
    // first load.
    ASSERT_EQ(LoadImageTiles("media/grid.png", 6, 3, 2, 4, 4, more, 0), 0);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            if (i != j) {
                EXPECT_NE(handles[i], handles[j]);
            }
            EXPECT_NE(handles[i], more[j]);
        }
}

TEST_F(KitImages, ColorKeyHoldsForImagesLoadedAfterIt) {
    auto keyed = [](int x, int y) { return 0xff000000u | (x < 2 ? kMagenta : kBlue); };
    WritePng("media/keyed.png", 4, 4, keyed);
    int before = 0, after = 0;
    ASSERT_EQ(LoadImageTiles("media/keyed.png", 1, 1, 1, 4, 4, &before, 0), 0);
    // The key is set between the two loads, so only the second image is keyed.
    SetColorKey(255, 0, 255);
    ASSERT_EQ(LoadImageTiles("media/keyed.png", 1, 1, 1, 4, 4, &after, 0), 0);

    DrawRect(0, 0, 640, 480, kGreen, 1);
    DrawImageRotated(100, 100, 1, 0, before, 1, 0);
    EXPECT_EQ(KitReadPixel(98, 100), kMagenta);   // loaded before the key: opaque
    DrawImageRotated(200, 100, 1, 0, after, 1, 0);
    // Columns 0 and 1 land on 198 and 199. Keyed, they show the green fill, while column 2 at 200
    // is blue.
    EXPECT_EQ(KitReadPixel(198, 100), kGreen);   // the key shows what lies beneath
    EXPECT_EQ(KitReadPixel(199, 100), kGreen);
    EXPECT_EQ(KitReadPixel(200, 100), kBlue);
    // Turned and scaled draws honour it too.
    DrawImageRotated(300, 100, 2, 0.3, after, 1, 1);
    // At scale 2 the tile spans 296..303. Mirroring puts its blue columns on the left and its
    // keyed ones on the right, so 303 shows the green beneath.
    EXPECT_EQ(KitReadPixel(296, 100), kBlue);
    EXPECT_EQ(KitReadPixel(303, 100), kGreen);
}

TEST_F(KitImages, EveryPngKindDecodesToTheSameColours) {
    // Left half red, right half blue-ish grey; the alpha kinds have a
    // transparent top row.
    auto opaque = [](int x, int y) { return 0xff000000u | (x < 2 ? 0xc80000u : 0x404040u); };
    auto withAlpha = [](int x, int y) {
        return y == 0 ? 0x00000000u : 0xff000000u | (x < 2 ? 0xc80000u : 0x404040u);
    };
    auto grey = [](int x, int y) { return 0xff000000u | (x < 2 ? 0xc8c8c8u : 0x404040u); };
    auto greyAlpha = [](int x, int y) {
        return y == 0 ? 0x00000000u : 0xff000000u | (x < 2 ? 0xc8c8c8u : 0x404040u);
    };
    struct Case {
        const char* name;
        int type, depth;
        std::function<std::uint32_t(int, int)> pixel;
        std::uint32_t left, right;
        bool clearTop;
    } cases[] = {
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, opaque, 0xc80000, 0x404040, false},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, opaque, 0xc80000, 0x404040, false},
        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, withAlpha, 0xc80000, 0x404040, true},
        {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, withAlpha, 0xc80000, 0x404040, true},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, withAlpha, 0xc80000, 0x404040, true},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, grey, 0xc8c8c8, 0x404040, false},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, grey, 0xc8c8c8, 0x404040, false},
        {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, greyAlpha, 0xc8c8c8, 0x404040, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kind is rewritten to the same file name. A 16-bit sheet must decode to the same
        // 8-bit colours as an 8-bit one.
        WritePng("media/kind.png", 4, 4, c.pixel, c.type, c.depth);
        int handle = 0;
        ASSERT_EQ(LoadImageTiles("media/kind.png", 1, 1, 1, 4, 4, &handle, 0), 0);
        DrawRect(0, 0, 640, 480, kGreen, 1);
        DrawImageRotated(100, 100, 1, 0, handle, 1, 0);
        EXPECT_EQ(KitReadPixel(98, 100), c.left);
        EXPECT_EQ(KitReadPixel(101, 100), c.right);
        // Pixel (99, 98) lies in the tile's top row. The alpha kinds, and the palette kind through
        // its tRNS entries, leave it showing the green fill.
        EXPECT_EQ(KitReadPixel(99, 98), c.clearTop ? kGreen : c.left);
    }
}

TEST_F(KitImages, FailedLoadsReturnMinusOneAndSayWhy) {
    int handles[4] = {7, 7, 7, 7};
    EXPECT_EQ(LoadImageTiles("media\\nothere.png", 1, 1, 1, 32, 32, handles, 0), -1);
    // Log.txt in the current folder must name the failing path exactly as passed, backslash
    // included.
    EXPECT_NE(LogText().find("media\\nothere.png"), std::string::npos) << LogText();

    WritePng("media/small.png", 16, 16, [](int, int) { return 0xffffffffu; });
    // Two rows and two columns of 16 x 16 tiles need a 32 x 32 sheet, so a 16 x 16 one must be
    // refused.
    EXPECT_EQ(LoadImageTiles("media\\small.png", 4, 2, 2, 16, 16, handles, 0), -1);   // needs 32 x 32
    EXPECT_NE(LogText().find("media\\small.png"), std::string::npos) << LogText();

    // The file exists but holds text, so decoding must fail and be logged like a missing file.
    std::ofstream("media/junk.png") << "this is no picture";
    EXPECT_EQ(LoadImageTiles("media\\junk.png", 1, 1, 1, 4, 4, handles, 0), -1);
    EXPECT_NE(LogText().find("media\\junk.png"), std::string::npos) << LogText();
}

TEST_F(KitImages, NonHandlesDrawNothing) {
    int tile = MarkedTile();
    int sound = LoadSoundEffect("missing.wav", 3, -1);   // -1 as well
    // Each value, from zero and -1 to one past the real tile, a sound handle and the largest int,
    // must return -1 and draw nothing.
    for (int bad : {0, -1, 1, tile + 1, sound, 0x7fffffff}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DrawImageRotated(100, 100, 1, 0, bad, 1, 0), -1);
    }
    EXPECT_EQ(Lit(0, 0, 640, 480), 0);
}

TEST_F(KitImages, DrawsAtTheEdgeKeepTheirVisiblePart) {
    int tile = MarkedTile();   // 8 x 8: x - 4 .. x + 3
    struct Case {
        const char* name;
        int x, y;
        double angle;
        int lit;
    } cases[] = {
        {"wholly left", -4, 100, 0, 0},
        {"one column left", -3, 100, 0, 8},
        {"wholly right", 644, 100, 0, 0},
        {"one column right", 643, 100, 0, 8},
        {"wholly above", 100, -4, 0, 0},
        {"one row below", 100, 483, 0, 8},
        {"far away turned", -100, 100, 1.0, 0},
        {"corner of a turned tile", -4, 100, M_PI / 4, 1},   // unturned it would be wholly left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTarget();
        DrawImageRotated(c.x, c.y, 1, c.angle, tile, 1, 0);
        // A lit value of 1 stands for "at least one pixel". How many pixels of a turned corner
        // show depends on rounding.
        if (c.lit == 1) {
            EXPECT_GT(Lit(0, 0, 640, 480), 0);
        } else {
            EXPECT_EQ(Lit(0, 0, 640, 480), c.lit);
        }
    }
}

}   // namespace

namespace {

// Upright draws copy runs and rows instead of testing each pixel: every way
// of laying a tile (keyed or opaque, with or without its key, mirrored,
// scaled, clipped at the edges) still gives each pixel the texel under its
// centre, and the background where the key leaves a hole.
TEST_F(KitImages, UprightDrawsOfKeyedAndOpaqueTilesMatchSampling) {
    // A 12 x 7 keyed tile with holes of every shape: a clear first row, a
    // clear last column, a checkered patch and lone clear pixels; and the
    // same size with no key colour at all.
    auto keyed = [](int u, int v) {
        // Clear texels are the whole first row, the whole last column, a checkerboard in columns
        // 3..6 and rows 2..4, and the single texels (0, 5) and (8, 1).
        bool clear = v == 0 || u == 11 || (u >= 3 && u <= 6 && v >= 2 && v <= 4 && (u + v) % 2 == 0) ||
                     (u == 0 && v == 5) || (u == 8 && v == 1);
        return clear
                   ? 0xff000000u | kMagenta
                   : 0xff000000u | std::uint32_t(30 + u * 18) << 16 | std::uint32_t(20 + v * 30) << 8 | 0x40;
    };
    auto opaque = [&](int u, int v) {
        // Every texel of the key colour becomes 0x123456, so the second tile has no key colour at
        // all.
        return 0xff000000u | (keyed(u, v) == (0xff000000u | kMagenta) ? 0x123456u : keyed(u, v));
    };
    WritePng("media/keyed.png", 24, 7,
             [&](int x, int y) { return x < 12 ? keyed(x, y) : opaque(x - 12, y); });
    // The key is set before the load, so both tiles are loaded with it.
    SetColorKey(255, 0, 255);
    int tiles[2] = {};
    // The keyed tile is the left 12 columns of the 24 x 7 sheet and the opaque tile the right 12.
    // They are loaded as two tiles, two across and one down.
    ASSERT_EQ(LoadImageTiles("media/keyed.png", 2, 2, 1, 12, 7, tiles, 0), 0);
    const std::uint32_t background = 0x204080;
    struct Case {
        int x, y;
        double scale;
    } cases[] = {
        {100, 100, 1},   {3, 2, 1},     {637, 478, 1},   {320, 240, 2}, {1, 470, 2},      {639, 5, 3},
        {200, 150, 0.5}, {50, 60, 1.5}, {400, 300, 2.5}, {-3, 240, 4},  {320, 481, 1.75},
    };
    // The loops give 2 tiles, 2 transparency settings, 2 mirror settings and 11 placements: 88
    // draws, each checked over the whole screen.
    for (int which = 0; which < 2; ++which)
        for (int transparent = 0; transparent < 2; ++transparent)
            for (int mirror = 0; mirror < 2; ++mirror)
                for (const Case& c : cases) {
                    SCOPED_TRACE(testing::Message() << (which ? "opaque" : "keyed") << " transparent "
                                                    << transparent << " mirror " << mirror << " at " << c.x
                                                    << "," << c.y << " scale " << c.scale);
                    // Refilling the background before each draw keeps pixels from the previous
                    // case out of this one.
                    DrawRect(0, 0, 640, 480, background, 1);
                    DrawImageRotated(c.x, c.y, c.scale, 0.0, tiles[which], transparent, mirror);
                    for (int py = 0; py < 480; ++py)
                        for (int px = 0; px < 640; ++px) {
                            // This maps the pixel centre to tile space: undo the scale, then add
                            // half the tile, 6 across and 3.5 down.
                            double u = (px + 0.5 - c.x) / c.scale + 6, v = (py + 0.5 - c.y) / c.scale + 3.5;
                            const double e = 0.01;
                            if (std::fabs(u - std::round(u)) < e || std::fabs(v - std::round(v)) < e)
                                continue;
                            std::uint32_t expected = background;
                            if (u >= 0 && u < 12 && v >= 0 && v < 7) {
                                int column = mirror ? 11 - int(u) : int(u);
                                std::uint32_t texel =
                                    (which ? opaque(column, int(v)) : keyed(column, int(v))) & 0xffffff;
                                // With the transparency flag off, key-coloured texels are drawn as
                                // they are. With it on, they leave the background. The opaque tile
                                // has no key texels, so the flag changes nothing there.
                                if (!transparent || texel != kMagenta) expected = texel;
                            }
                            ASSERT_EQ(KitReadPixel(px, py), expected) << "pixel " << px << "," << py;
                        }
                }
}

// Enlarged opaque tiles keep their widened rows between draws: a sheet
// loaded after a restart, though it may land in the freed sheet's memory,
// shows its own pixels, as does each tile of a sheet in turn.
TEST_F(KitImages, EnlargedTilesShowTheSheetLoadedNow) {
    const std::uint32_t colours[] = {kRed, kBlue};
    for (std::uint32_t colour : colours) {
        SCOPED_TRACE(testing::Message() << "colour " << colour);
        // The left tile takes this pass's colour and the right tile is green. Because the file
        // name is the same in both passes, stale pixels from the red sheet would show where blue
        // is expected.
        WritePng("media/back.png", 32, 16,
                 [&](int x, int) { return 0xff000000u | (x < 16 ? colour : kGreen); });
        int tiles[2] = {};
        ASSERT_EQ(LoadImageTiles("media/back.png", 2, 2, 1, 16, 16, tiles, 0), 0);
        for (int which = 0; which < 2; ++which) {
            // At scale 2 a 16 x 16 tile centred at 320 covers 304..335. Pixel 303 lies just
            // outside and must keep the cleared 0.
            DrawImageRotated(320, 240, 2.0, 0.0, tiles[which], 0, 0);
            EXPECT_EQ(KitReadPixel(320, 240), which ? kGreen : colour);
            EXPECT_EQ(KitReadPixel(304, 224), which ? kGreen : colour);
            EXPECT_EQ(KitReadPixel(303, 240), 0u);
        }
        // Restarting frees the sheet before the next pass loads its new colour.
        ASSERT_EQ(ShutdownKit(), 0);
        ASSERT_EQ(StartKit(), 0);
        ClearTarget();
    }
}

}   // namespace

namespace {

// A full-screen fill is painted only where the opaque tiles drawn after it
// leave it showing, tile by tile: any run of tiles over it gives the picture
// the fill and then each tile would give, painted one after the other.
TEST_F(KitImages, AFillShowsWhereverTheTilesDrawnOverItLeaveIt) {
    auto texel = [](int u, int v) {
        // Red encodes the column (60 + 9u) and green the row (40 + 20v), so every texel of the 20
        // x 10 tile is distinct.
        return 0xff000000u | std::uint32_t(60 + u * 9) << 16 | std::uint32_t(40 + v * 20) << 8 | 0x33;
    };
    WritePng("media/plain.png", 20, 10, texel);
    int tile = 0;
    ASSERT_EQ(LoadImageTiles("media/plain.png", 1, 1, 1, 20, 10, &tile, 0), 0);
    struct Draw {
        int x, y;
        double scale;
    };
    const std::uint32_t fill = 0x3366cc;
    struct Case {
        const char* name;
        std::vector<Draw> draws;
    } cases[] = {
        {"two halves side by side", {{160, 240, 16}, {480, 240, 16}}},
        {"two halves with a gap", {{150, 240, 16}, {490, 240, 16}}},
        {"halves overlapping", {{170, 240, 16}, {470, 240, 16}}},
        {"top band then bottom band", {{320, 60, 32}, {320, 400, 32}}},
        {"a band then a small tile", {{320, 120, 32}, {100, 400, 1}}},
        {"one tile covering all", {{320, 240, 64}}},
        {"a tile at three times its size", {{320, 240, 3}, {100, 100, 16}}},
        {"small tiles", {{10, 10, 1}, {630, 470, 2}, {320, 240, 4}}},
        {"half off the left edge", {{0, 240, 16}, {320, 240, 16}, {640, 240, 16}}},
        {"a tall tile at no power of two, then a small one", {{-180, 240, 50}, {600, 20, 1}}},
        {"the same on the right", {{820, 240, 50}, {20, 460, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRect(0, 0, 640, 480, 0xffffff, 1);   // the last frame's picture
        ClearTarget();
        DrawRect(0, 0, 640, 480, fill, 1);
        // A 20 x 10 tile at scale 16 is 320 x 160. At x 160 and 480 the two copies cover 0..319
        // and 320..639 exactly. Scale 64 covers the whole screen.
        for (const Draw& d : c.draws) DrawImageRotated(d.x, d.y, d.scale, 0.0, tile, 1, 0);
        int wrong = 0, firstX = -1, firstY = -1;
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px) {
                std::uint32_t expected = fill;
                for (const Draw& d : c.draws) {
                    // Later draws overwrite `expected`, so the model paints in draw order. Pixels
                    // that no tile covers keep the fill.
                    double u = (px + 0.5 - d.x) / d.scale + 10, v = (py + 0.5 - d.y) / d.scale + 5;
                    if (u >= 0 && u < 20 && v >= 0 && v < 10) expected = texel(int(u), int(v)) & 0xffffff;
                }
                // `wrong++ == 0` is true only for the first mismatch, so only its position is kept
                // for the message.
                if (KitReadPixel(px, py) != expected && wrong++ == 0) {
                    firstX = px;
                    firstY = py;
                }
            }
        EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY;
    }
}

}   // namespace

namespace {

// An enlarged opaque backdrop is painted only where what is drawn over it
// leaves it showing: whatever runs of cells, keyed sprites, boxes and second
// backdrops follow it, the picture is the one painting each in turn gives.
TEST_F(KitImages, ABackdropShowsWhereverTheDrawingsOverItLeaveIt) {
    auto backA = [](int u, int v) {
        return 0xff000000u | std::uint32_t(40 + u * 2) << 16 | std::uint32_t(20 + v * 3) << 8 | 0x11;
    };
    auto backB = [](int u, int v) {
        return 0xff000000u | 0x22u << 16 | std::uint32_t(30 + u * 2) << 8 | std::uint32_t(50 + v * 3);
    };
    auto cell = [](int u, int v) {
        return 0xff000000u | std::uint32_t(100 + u * 8) << 16 | std::uint32_t(100 + v * 8) << 8;
    };
    // A ring: its middle and its corners show what lies beneath.
    auto ringOn = [](int u, int v) {
        // d is four times the squared distance from the tile centre (7.5, 7.5). d from 100 up to
        // 225 means a distance from 5 up to 7.5, so the middle and the corners are off.
        int d = (2 * u - 15) * (2 * u - 15) + (2 * v - 15) * (2 * v - 15);
        return d >= 100 && d < 225;
    };
    // The key is set before all four loads. Only the ring has key-coloured texels, so the
    // backdrops and the cell load opaque.
    SetColorKey(255, 0, 255);
    WritePng("media/backa.png", 80, 60, backA);
    WritePng("media/backb.png", 80, 60, backB);
    WritePng("media/cell.png", 16, 16, cell);
    WritePng("media/ring.png", 16, 16,
             [&](int u, int v) { return ringOn(u, v) ? 0xff0000ffu : 0xffff00ffu; });
    int a = 0, b = 0, opaque = 0, ring = 0;
    ASSERT_EQ(LoadImageTiles("media/backa.png", 1, 1, 1, 80, 60, &a, 0), 0);
    ASSERT_EQ(LoadImageTiles("media/backb.png", 1, 1, 1, 80, 60, &b, 0), 0);
    ASSERT_EQ(LoadImageTiles("media/cell.png", 1, 1, 1, 16, 16, &opaque, 0), 0);
    ASSERT_EQ(LoadImageTiles("media/ring.png", 1, 1, 1, 16, 16, &ring, 0), 0);

    enum Kind { BackA, BackB, Cell, Ring, Box };
    struct Draw {
        Kind kind;
        int x, y;
        int scale = 1;
    };
    // What a draw puts on pixel (px, py), if anything.
    auto paint = [&](const Draw& d, int px, int py, std::uint32_t& colour) {
        if (d.kind == Box) {
            if (px >= d.x && px < d.x + 100 && py >= d.y && py < d.y + 50) colour = 0x405060;
            return;
        }
        // Kind lists the backdrops first, so `<= BackB` picks their 80 x 60 size and the cell and
        // ring get 16 x 16.
        const int w = d.kind <= BackB ? 80 : 16, h = d.kind <= BackB ? 60 : 16;
        const double u = (px + 0.5 - d.x) / d.scale + w / 2.0, v = (py + 0.5 - d.y) / d.scale + h / 2.0;
        if (u < 0 || u >= w || v < 0 || v >= h) return;
        const int iu = int(u), iv = int(v);
        if (d.kind == BackA) colour = backA(iu, iv) & 0xffffff;
        if (d.kind == BackB) colour = backB(iu, iv) & 0xffffff;
        if (d.kind == Cell) colour = cell(iu, iv) & 0xffffff;
        // The ring paints only its "on" texels and leaves `colour` alone elsewhere, as a keyed
        // draw would.
        if (d.kind == Ring && ringOn(iu, iv)) colour = kBlue;
    };
    // At scale 8 a backdrop is 640 x 480. Centred at 100 it covers -220..419 and at 740 it covers
    // 420..1059, so the two halves meet at 420 and together fill the screen.
    const std::vector<Draw> halves = {{BackA, 100, 240, 8}, {BackA, 740, 240, 8}};
    auto with = [&](std::vector<Draw> more) {
        std::vector<Draw> draws = halves;
        draws.insert(draws.end(), more.begin(), more.end());
        return draws;
    };
    struct Case {
        const char* name;
        std::vector<Draw> draws;
    } cases[] = {
        {"the halves alone", halves},
        {"a row of cells", with({{Cell, 8, 300}, {Cell, 24, 300}, {Cell, 40, 300}, {Cell, 200, 300}})},
        {"a column of cells, off the edges too",
         with({{Cell, 633, 4}, {Cell, 633, 20}, {Cell, 633, 476}, {Cell, -6, 100}})},
        {"a ring over bare backdrop and over a cell",
         with({{Cell, 300, 200}, {Ring, 300, 200}, {Ring, 500, 100}})},
        {"a ring, then cells over half of it", with({{Ring, 300, 200}, {Cell, 292, 200}, {Cell, 300, 210}})},
        {"overlapping cells, right to left", with({{Cell, 110, 110}, {Cell, 100, 104}, {Cell, 95, 118}})},
        {"a box, a ring on it, a cell on that", with({{Box, 200, 300}, {Ring, 210, 310}, {Cell, 214, 314}})},
        {"the halves again over cells",
         with({{Cell, 50, 50}, {Cell, 400, 400}, {BackA, 100, 240, 8}, {Cell, 60, 60}})},
        {"another backdrop over cells",
         with({{Cell, 50, 50}, {Ring, 400, 400}, {BackB, 320, 100, 2}, {Cell, 330, 90}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRect(0, 0, 640, 480, 0xffffff, 1);   // the last frame's picture
        PresentFrame();
        // A white frame is presented and the target is then cleared. Every pixel that no draw
        // reaches must read 0, which is also the model's starting colour.
        ClearTarget();
        for (const Draw& d : c.draws) {
            // The box is drawn from (x, y) to (x + 100, y + 50). `paint` expects exactly x..x + 99
            // and y..y + 49 to be filled.
            if (d.kind == Box) DrawRect(d.x, d.y, d.x + 100, d.y + 50, 0x405060, 1);
            else
                DrawImageRotated(d.x, d.y, d.scale, 0.0,
                                 d.kind == BackA   ? a
                                 : d.kind == BackB ? b
                                 : d.kind == Cell  ? opaque
                                                   : ring,
                                 1, 0);
        }
        int wrong = 0, firstX = -1, firstY = -1;
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px) {
                std::uint32_t expected = 0;
                for (const Draw& d : c.draws) paint(d, px, py, expected);
                if (KitReadPixel(px, py) != expected && wrong++ == 0) {
                    firstX = px;
                    firstY = py;
                }
            }
        // A single mismatch fails the case, and the message names the first wrong pixel.
        EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY;
    }
}

}   // namespace
