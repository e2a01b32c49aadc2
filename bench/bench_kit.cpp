// Drawing cost of a busy frame in headless mode: 3,000 sprite draws of which
// about 300 land on screen (a third of all draws rotated), plus 10 texts that
// do not change from frame to frame. The culling and the text cache are what
// keep this cheap; the goal is a median under 1 ms a frame.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {

constexpr int kDraws = 3000;
constexpr int kTiles = 16;

// A 4 x 4 sheet of 32 x 32 tiles: a coloured disc on magenta, differing per
// tile, so blits really blend.
std::string WriteSheet() {
    auto dir = std::filesystem::temp_directory_path() / "quorvane-bench-kit";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "sheet.png").string();
    const int size = 128;
    std::vector<unsigned char> rgba(size * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &rgba[(y * size + x) * 4];
            int tile = (y / 32) * 4 + x / 32;
            int dx = x % 32 - 16, dy = y % 32 - 16;
            bool inside = dx * dx + dy * dy < 14 * 14;
            p[0] = inside ? static_cast<unsigned char>(tile * 15) : 255;
            p[1] = inside ? static_cast<unsigned char>(255 - tile * 12) : 0;
            p[2] = inside ? static_cast<unsigned char>(x * 2) : 255;
            p[3] = 255;
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgba[y * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path;
}

struct Sprite {
    int x, y;
    double angle;
    int tile;
    int mirror;
};

void BM_BusyFrame(benchmark::State& state) {
    KitResetForTests();
    KitSetHeadless(true);
    if (StartKit() != 0) {
        state.SkipWithError("StartKit failed");
        return;
    }
    SetColorKey(255, 0, 255);
    int handles[kTiles];
    if (LoadImageTiles(WriteSheet().c_str(), kTiles, 4, 4, 32, 32, handles, 0) != 0) {
        state.SkipWithError("LoadImageTiles failed");
        return;
    }
    // A stage ten screens wide seen through one screen: a tenth of the draws
    // are visible. Every third sprite turns.
    std::vector<Sprite> sprites;
    for (int i = 0; i < kDraws; ++i) {
        int x = (i * 2141) % 6400 - 16;
        int y = (i * 97) % 496 - 8;
        double angle = i % 3 == 0 ? 0.1 * (i % 60) : 0.0;
        sprites.push_back(Sprite{x, y, angle, handles[i % kTiles], i % 5 == 0});
    }
    int onScreen = 0;
    for (const Sprite& s : sprites) onScreen += s.x > -16 && s.x < 656;

    SetTextSize(20);
    SetTextWeight(9);
    int frame = 0;
    for (auto _ : state) {
        ClearTarget();
        for (const Sprite& s : sprites) DrawImageRotated(s.x, s.y, 1.0, s.angle, s.tile, 1, s.mirror);
        for (int t = 0; t < 10; ++t)
            DrawTextFormat(20, 20 + t * 24, MakeColor(255, 255, 255), "SCORE %d", t * 100);
        PresentFrame();
        ++frame;
    }
    state.counters["on_screen"] = onScreen;
    ShutdownKit();
    KitResetForTests();
}

}   // namespace

BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
