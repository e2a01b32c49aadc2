// Shapes, colours, blending and text on the headless back buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {

// Every test starts on a black headless back buffer. SelectDrawTarget comes before ClearTarget so
// that the clear applies to the buffer the pixels are read from.
class KitDraw : public ::testing::Test {
protected:
    void SetUp() override {
        KitResetForTests();
        KitSetHeadless(true);
        ASSERT_EQ(StartKit(), 0);
        SelectDrawTarget(-2);
        ClearTarget();
    }
    void TearDown() override { KitResetForTests(); }

    // Pixels in the box x1..x2-1, y1..y2-1 that are not black.
    static int Lit(int x1, int y1, int x2, int y2) {
        int count = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) count += KitReadPixel(x, y) != 0;
        return count;
    }
};

// Each channel keeps only its low 8 bits, giving 0xRRGGBB. For example 257, 258, 259 become
// 0x010203; -1 becomes 0xff; 511 and 300 become 0xff and 0x2c.
TEST(KitColor, MakeColorKeepsEachChannelsLowByte) {
    struct Case {
        int r, g, b;
        KitColor expected;
    } cases[] = {
        {0, 0, 0, 0x000000},       {255, 255, 255, 0xffffff}, {255, 0, 0, 0xff0000},   {0, 255, 0, 0x00ff00},
        {0, 0, 255, 0x0000ff},     {256, 0, 0, 0x000000},     {0, 256, 0, 0x000000},   {0, 0, 256, 0x000000},
        {257, 258, 259, 0x010203}, {-1, 0, 0, 0xff0000},      {511, 1, 300, 0xff012c},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        EXPECT_EQ(MakeColor(c.r, c.g, c.b), c.expected);
    }
}

// The fill covers x 10 to 13 and y 20 to 22, which is 4 by 3, so 12 pixels; the far corner (14,
// 23) stays black.
TEST_F(KitDraw, FilledRectCoversUpToButNotIncludingTheFarCorner) {
    DrawRect(10, 20, 14, 23, MakeColor(255, 0, 0), 1);
    struct Case {
        int x, y;
        std::uint32_t color;
    } cases[] = {
        {10, 20, 0xff0000}, {13, 20, 0xff0000}, {10, 22, 0xff0000}, {13, 22, 0xff0000}, {14, 20, 0},
        {10, 23, 0},        {9, 20, 0},         {10, 19, 0},        {14, 23, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(KitReadPixel(c.x, c.y), c.color);
    }
    EXPECT_EQ(Lit(0, 0, 40, 40), 4 * 3);
}

// The box spans x 10 to 19 and y 10 to 14. The top and bottom rows have 10 pixels each and each
// side adds the 3 rows between them, so 26 pixels in all.
TEST_F(KitDraw, OutlinedRectIsTheBorderOfTheSameBox) {
    DrawRect(10, 10, 20, 15, MakeColor(0, 255, 0), 0);
    struct Case {
        int x, y;
        std::uint32_t color;
    } cases[] = {
        {10, 10, 0x00ff00}, {19, 10, 0x00ff00}, {10, 14, 0x00ff00}, {19, 14, 0x00ff00},
        {15, 10, 0x00ff00}, {15, 14, 0x00ff00}, {10, 12, 0x00ff00}, {19, 12, 0x00ff00},
        {11, 11, 0},        {18, 13, 0},        {20, 10, 0},        {10, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(KitReadPixel(c.x, c.y), c.color);
    }
    EXPECT_EQ(Lit(0, 0, 40, 40), 2 * 10 + 2 * 3);
}

// A zero width or zero height draws nothing. A box entirely off the picture also draws nothing.
TEST_F(KitDraw, EmptyAndOffScreenRectsDrawNothing) {
    DrawRect(5, 5, 5, 10, 0xffffff, 1);
    DrawRect(5, 5, 10, 5, 0xffffff, 0);
    DrawRect(-50, -50, -10, -10, 0xffffff, 1);
    DrawRect(700, 10, 800, 20, 0xffffff, 1);
    EXPECT_EQ(Lit(0, 0, 40, 40), 0);
    DrawRect(630, 470, 700, 500, 0xffffff, 1);   // clipped at the picture's edge
    // Only x 630 to 639 and y 470 to 479 lie on the 640 by 480 picture, so the clipped box lights
    // 10 by 10 pixels.
    EXPECT_EQ(Lit(600, 440, 640, 480), 10 * 10);
}

TEST_F(KitDraw, CirclesFilledAndOutlined) {
    // (42, 42) lies about 11.3 from the centre, which is past the radius of 10, so it must stay
    // dark.
    PaintCircle(50, 50, 10, MakeColor(255, 255, 0), 1, 1);
    // Symmetric, touching the radius on the axes and not beyond.
    for (auto [x, y] : {std::pair{40, 50}, {60, 50}, {50, 40}, {50, 60}, {50, 50}})
        EXPECT_EQ(KitReadPixel(x, y), 0xffff00u) << x << "," << y;
    for (auto [x, y] : {std::pair{39, 50}, {61, 50}, {50, 39}, {50, 61}, {42, 42}})
        EXPECT_EQ(KitReadPixel(x, y), 0u) << x << "," << y;
    int filled = Lit(30, 30, 70, 70);
    // Pixels out to the radius itself are lit, so the area is close to π times 10.5 squared, about
    // 346.
    EXPECT_NEAR(filled, 3.14159 * 10.5 * 10.5, 20);

    ClearTarget();
    PaintCircle(50, 50, 10, MakeColor(255, 255, 0), 0, 1);
    EXPECT_EQ(KitReadPixel(50, 50), 0u);   // hollow
    EXPECT_EQ(KitReadPixel(40, 50), 0xffff00u);
    EXPECT_EQ(KitReadPixel(50, 60), 0xffff00u);
    // A ring one pixel wide: about the circumference, and closed: every row
    // and column through it meets it.
    EXPECT_NEAR(Lit(30, 30, 70, 70), 2 * 3.14159 * 10, 16);
    for (int d = -10; d <= 10; ++d) {
        EXPECT_GT(Lit(30, 50 + d, 70, 51 + d), 0) << "row " << d;
        EXPECT_GT(Lit(50 + d, 30, 51 + d, 70), 0) << "column " << d;
    }

    ClearTarget();
    // A negative radius draws nothing, whether filled or outlined, while a radius of 0 lights the
    // single centre pixel.
    PaintCircle(50, 50, -1, 0xffffff, 1, 1);
    PaintCircle(50, 50, -5, 0xffffff, 0, 1);
    EXPECT_EQ(Lit(30, 30, 70, 70), 0);
    PaintCircle(50, 50, 0, 0xffffff, 1, 1);
    EXPECT_EQ(Lit(30, 30, 70, 70), 1);
}

TEST_F(KitDraw, BlendModeMixesLaterShapesUntilSwitchedOff) {
    DrawRect(0, 0, 10, 10, MakeColor(200, 100, 0), 1);
    // At 128, which is about half, each channel is the mean of new and old. For (200, 100, 0)
    // under (0, 100, 200) every channel comes out near 100.
    SetBlendMode(1, 128);
    DrawRect(0, 0, 10, 10, MakeColor(0, 100, 200), 1);
    std::uint32_t mixed = KitReadPixel(5, 5);
    EXPECT_NEAR(int(mixed >> 16), 100, 2);
    EXPECT_NEAR(int((mixed >> 8) & 0xff), 100, 2);
    EXPECT_NEAR(int(mixed & 0xff), 100, 2);
    PaintCircle(30, 30, 5, MakeColor(255, 255, 255), 1, 1);
    // White at half strength over black gives about 128 in each channel.
    EXPECT_NEAR(int(KitReadPixel(30, 30) & 0xff), 128, 2);

    SetBlendMode(0, 128);   // off whatever the value
    DrawRect(0, 0, 10, 10, MakeColor(0, 100, 200), 1);
    // With blending off, the new colour replaces the old one exactly: (0, 100, 200) is 0x0064c8.
    EXPECT_EQ(KitReadPixel(5, 5), 0x0064c8u);
}

TEST_F(KitDraw, TextIsDrawnFromItsTopLeftCorner) {
    SetTextSize(24);
    // At size 24, drawn at (100, 100), the text must stay inside 100 to 200 across and 100 to 130
    // down.
    DrawTextAt(100, 100, "ＧＯ！", MakeColor(255, 255, 255), 0);
    EXPECT_GT(Lit(100, 100, 200, 130), 50);
    EXPECT_EQ(Lit(0, 0, 100, 480), 0);     // nothing left of x
    EXPECT_EQ(Lit(0, 0, 640, 100), 0);     // nothing above y
    EXPECT_EQ(Lit(0, 130, 640, 480), 0);   // about one size tall

    // Bigger and bolder text covers more pixels; colour is honoured.
    ClearTarget();
    DrawTextAt(10, 10, "：●", MakeColor(255, 0, 0), 0);
    int regular = Lit(0, 0, 120, 60);
    EXPECT_GT(regular, 0);
    bool onlyRed = true;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            std::uint32_t p = KitReadPixel(x, y);
            // A lit pixel with any green or blue bits would not be pure red.
            if (p && (p & 0xffff) != 0) onlyRed = false;
        }
    EXPECT_TRUE(onlyRed);
    ClearTarget();
    // The size set earlier stays in effect; only the weight changes, so the heavier text must
    // light more pixels.
    SetTextWeight(9);
    DrawTextAt(10, 10, "：●", MakeColor(255, 0, 0), 0);
    EXPECT_GT(Lit(0, 0, 120, 60), regular);
}

TEST_F(KitDraw, DrawTextFormatFillsInNumbers) {
    SetTextSize(16);
    DrawTextFormat(10, 10, 0xffffff, "%d:%d", 12, 5);
    std::uint32_t formatted[60 * 20];
    // Index i maps to x = 10 + i % 60 and y = 10 + i / 60; for example i = 61 is (11, 11).
    for (int i = 0; i < 60 * 20; ++i) formatted[i] = KitReadPixel(10 + i % 60, 10 + i / 60);
    ClearTarget();
    DrawTextAt(10, 10, "12:5", 0xffffff, 0);
    // ASSERT stops at the first pixel that differs instead of reporting up to 1,200 failures.
    for (int i = 0; i < 60 * 20; ++i) ASSERT_EQ(KitReadPixel(10 + i % 60, 10 + i / 60), formatted[i]);

    // A pattern without a placeholder is drawn as it stands.
    ClearTarget();
    DrawTextFormat(10, 10, 0xffffff, "PAUSE");
    for (int i = 0; i < 60 * 20; ++i) formatted[i] = KitReadPixel(10 + i % 60, 10 + i / 60);
    ClearTarget();
    DrawTextAt(10, 10, "PAUSE", 0xffffff, 0);
    for (int i = 0; i < 60 * 20; ++i) ASSERT_EQ(KitReadPixel(10 + i % 60, 10 + i / 60), formatted[i]);
}

// A clear or an opaque fill of the whole picture is only painted where later
// drawing leaves it showing; what the picture holds is the same as if every
// call were painted at once.
TEST_F(KitDraw, ClearsAndFullScreenFillsShowWhereverLaterDrawingLeavesThem) {
    const KitColor red = 0xff0000, blue = 0x0000ff, green = 0x00ff00;
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::uint32_t corner, centre;   // at (0, 0) and (320, 240)
    } cases[] = {
        {"clear alone", [] { ClearTarget(); }, 0, 0},
        {"a clear after drawing",
         [&] {
             DrawRect(0, 0, 640, 480, red, 1);
             ClearTarget();
         },
         0, 0},
        {"a full fill after a clear",
         [&] {
             ClearTarget();
             DrawRect(0, 0, 640, 480, red, 1);
         },
         red, red},
        {"a fill larger than the picture",
         [&] {
             ClearTarget();
             DrawRect(-5, -5, 700, 500, green, 1);
         },
         green, green},
        {"a box over a full fill",
         [&] {
             ClearTarget();
             DrawRect(0, 0, 640, 480, red, 1);
             DrawRect(300, 200, 340, 280, blue, 1);
         },
         red, blue},
        {"a clear after a full fill, then a box",
         [&] {
             DrawRect(0, 0, 640, 480, red, 1);
             ClearTarget();
             DrawRect(300, 200, 340, 280, green, 1);
         },
         0, green},
        {"an outline of the whole picture is no fill",
         [&] {
             ClearTarget();
             DrawRect(0, 0, 640, 480, red, 0);
         },
         red, 0},
        {"a second full fill replaces the first",
         [&] {
             ClearTarget();
             DrawRect(0, 0, 640, 480, red, 1);
             DrawRect(0, 0, 640, 480, blue, 1);
         },
         blue, blue},
        {"a blended full fill mixes with the fill under it",
         [&] {
             ClearTarget();
             DrawRect(0, 0, 640, 480, red, 1);
             SetBlendMode(1, 255);
             DrawRect(0, 0, 640, 480, blue, 1);
             SetBlendMode(0, 0);
         },
         blue, blue},
        {"a half-blended full fill over red",
         [&] {
             ClearTarget();
             DrawRect(0, 0, 640, 480, red, 1);
             SetBlendMode(1, 128);
             DrawRect(0, 0, 640, 480, blue, 1);
             SetBlendMode(0, 0);
         },
         0x7f0080, 0x7f0080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grey fill stands for the previous frame's picture, so each case shows what survives
        // its own clears and fills.
        DrawRect(0, 0, 640, 480, 0x808080, 1);   // the last frame's picture
        // This read falls between the grey frame and the case's calls, so the cases also cover
        // drawing that follows a pixel read.
        KitReadPixel(0, 0);
        c.draw();
        // Blending rounds, so each channel is compared within 1. For a half blend of blue over
        // red, red becomes 255 minus 128, which is 127 (0x7f), and blue becomes 128 (0x80).
        EXPECT_NEAR(int(KitReadPixel(0, 0) >> 16), int(c.corner >> 16), 1);
        EXPECT_NEAR(int(KitReadPixel(0, 0) & 0xff), int(c.corner & 0xff), 1);
        EXPECT_NEAR(int((KitReadPixel(0, 0) >> 8) & 0xff), int((c.corner >> 8) & 0xff), 1);
        EXPECT_NEAR(int(KitReadPixel(320, 240) >> 16), int(c.centre >> 16), 1);
        EXPECT_NEAR(int(KitReadPixel(320, 240) & 0xff), int(c.centre & 0xff), 1);
        // The far corner must match (0, 0), so every fill or clear reaches the last pixel of the
        // picture.
        EXPECT_EQ(KitReadPixel(639, 479), KitReadPixel(0, 0));
    }
}

TEST_F(KitDraw, RasterisingOffKeepsTheBufferUntouched) {
    // While rasterising is off, the shape, circle and text calls leave the buffer as it was; it is
    // switched back on before pixels are read.
    KitSetRasterise(false);
    DrawRect(0, 0, 50, 50, 0xffffff, 1);
    PaintCircle(100, 100, 20, 0xffffff, 1, 1);
    DrawTextAt(200, 200, "TEXT", 0xffffff, 0);
    KitSetRasterise(true);
    EXPECT_EQ(Lit(0, 0, 640, 480), 0);
}

}   // namespace
