// The title's backdrop scrolls 4 px a frame and its camera goes back to 0
// once past 2,560: over the parts of the screen that the title picture and
// the prompt leave free, the frame of that wrap moves the picture no more
// than an ordinary frame of the scroll.
//
// The measure: what changes between two consecutive frames besides the
// scroll itself, as the mean absolute difference of the colour channels over
// the free pixels after the best shift of the earlier frame. Each frame pair
// of one whole loop is measured; the wrap pair (the camera going back) is
// divided by the median of the ordinary pairs, so an ordinary frame is 1.0.
// The figures are printed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frame.h"
#include "game/media.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kW = 640, kH = 480;
using Screen = std::vector<std::uint32_t>;

Screen ReadScreen() {
    Screen px(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) px[size_t(y) * kW + x] = KitReadPixel(x, y);
    return px;
}

void RunOneFrame() {
    ClearTarget();
    UpdateFrame();
    PresentFrame();
}

// Where the backdrop shows: outside the title picture's own pixels (found by
// drawing it over two different fills) and away from the prompt's letters
// and shadow, with a margin.
std::vector<bool> FreePixels() {
    auto pictureOver = [](KitColor fill) {
        DrawRect(0, 0, kW, kH, fill, 1);
        DrawImageRotated(320, 200, 1.0, 0.0, media.titleImage[0], 1, 0);
        return ReadScreen();
    };
    const Screen black = pictureOver(0x000000), white = pictureOver(0xffffff);
    DrawRect(0, 0, kW, kH, 0, 1);
    SetTextSize(30);
    SetTextWeight(9);
    DrawTextAt(98, 318, "PUSH [Z] KEY", 0xffffff, 0);
    DrawTextAt(100, 320, "PUSH [Z] KEY", 0xffffff, 0);
    const Screen prompt = ReadScreen();
    std::vector<bool> free(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool text = false;
            for (int dy = -3; dy <= 3 && !text; ++dy)
                for (int dx = -3; dx <= 3 && !text; ++dx) {
                    int u = x + dx, v = y + dy;
                    text = u >= 0 && v >= 0 && u < kW && v < kH && prompt[size_t(v) * kW + u] != 0;
                }
            const size_t i = size_t(y) * kW + x;
            free[i] = black[i] != white[i] && !text;
        }
    return free;
}

// How far a frame is from the one before it moved on by the scroll: the
// mean difference after the best shift of up to 8 px to the left, so the
// scroll itself costs nothing and what changes besides it (the far
// background's slower drift, animations, a jump) counts.
double Residual(const Screen& before, const Screen& now, const std::vector<bool>& free) {
    double best = 1e9;
    for (int s = 0; s <= 8; ++s) {
        double sum = 0;
        long n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x + s < kW; ++x) {
                const size_t i = size_t(y) * kW + x, j = i + size_t(s);
                if (!free[i] || !free[j]) continue;
                for (int shift : {16, 8, 0})
                    sum += std::abs(int((now[i] >> shift) & 255) - int((before[j] >> shift) & 255));
                n += 3;
            }
        if (n > 0) best = std::min(best, sum / n);
    }
    return best;
}

TEST(TitleScroll, TheWrapMovesTheBackdropNoMoreThanAnOrdinaryFrame) {
    ASSERT_EQ(qt::StartHeadlessGame(QUORVANE_DATA_DIR), 1);
    const std::vector<bool> free = FreePixels();
    const long freeCount = std::count(free.begin(), free.end(), true);
    ASSERT_GT(freeCount, kW * kH / 10) << "the title picture leaves almost nothing free";

    // From program start over a whole loop of the scroll (641 frames) and more, so at least one
    // wrap comes whatever the camera starts from; every fourth ordinary frame is measured.
    std::vector<double> ordinary, wraps;
    Screen before;
    float cameraBefore = 0;
    for (int frame = 1; frame <= 800; ++frame) {
        RunOneFrame();
        ASSERT_EQ(game.scene, kSceneTitle);
        Screen now = ReadScreen();
        // The first frames are those of the start, whose camera comes from no scroll.
        const bool wrap = stage.cameraX < cameraBefore;
        if (frame > 10 && (wrap || frame % 4 == 0))
            (wrap ? wraps : ordinary).push_back(Residual(before, now, free));
        before = std::move(now);
        cameraBefore = stage.cameraX;
    }
    qt::StopHeadlessGame();

    ASSERT_FALSE(wraps.empty()) << "the camera never went back";
    ASSERT_GT(ordinary.size(), 150u);
    std::nth_element(ordinary.begin(), ordinary.begin() + long(ordinary.size() / 2), ordinary.end());
    const double median = ordinary[ordinary.size() / 2];
    ASSERT_GT(median, 0.0) << "the backdrop does not move";
    for (double w : wraps) {
        std::printf("title wrap: %.2f against an ordinary frame's %.2f (free pixels %.1f %%): %.2f\n", w,
                    median, 100.0 * double(freeCount) / (kW * kH), w / median);
        EXPECT_LE(w / median, 1.5) << "the wrap jumps";
    }
}

}   // namespace
