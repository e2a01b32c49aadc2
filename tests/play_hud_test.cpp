// The clock, the free-play stopwatch, "TIME OVER" and the pause box, as the
// last layer of the stage picture.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/draw_stage.h"
#include "game/player.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_support.h"

namespace {

using Calls = std::vector<KitCall>;

// The directory is built once, on first use, and every test in this file shares it.
std::string& DataDir() {
    static std::string dir = qt::MakeDataDir();
    return dir;
}

// A text as drawn: place, colour and the text itself.
struct Text {
    int x, y;
    KitColor color;
    std::string text;
    // The defaulted equality lets EXPECT_EQ compare whole Text values and vectors of them.
    bool operator==(const Text&) const = default;
};

// gtest uses this to print a Text when a test fails. The colour is printed in hex and the stream
// is switched back to decimal so the values after it are not printed in hex.
std::ostream& operator<<(std::ostream& out, const Text& t) {
    return out << "(" << t.x << ", " << t.y << ", #" << std::hex << t.color << std::dec << ", \"" << t.text
               << "\")";
}

// Everything the HUD step draws: the calls after the player sprite.
Calls HudCalls(const Calls& calls) {
    // `last` ends one past the final DrawImageRotated. With rotated calls at 3 and 7 of 10, it
    // returns calls 8 and 9. With no such call, `last` stays 0 and every call is kept.
    size_t last = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "DrawImageRotated") last = i + 1;
    }
    return Calls(calls.begin() + static_cast<long>(last), calls.end());
}

std::vector<Text> Texts(const Calls& calls) {
    std::vector<Text> texts;
    for (const KitCall& call : calls) {
        if (call.name == "DrawTextFormat") {
            // Both text calls put x, y and colour in args 0 to 2, so both map to Text the same
            // way.
            texts.push_back({int(call.args[0]), int(call.args[1]), KitColor(call.args[2]), call.text});
        } else if (call.name == "DrawTextAt") {
            texts.push_back({int(call.args[0]), int(call.args[1]), KitColor(call.args[2]), call.text});
        }
    }
    return texts;
}

// The font size and thickness as the calls leave them.
struct Font {
    // -1 marks a setting that no call touched. The title test checks the size against this.
    int size = -1, weight = -1;
};
Font FontAfter(const Calls& calls) {
    Font font;
    for (const KitCall& call : calls) {
        // A later call overwrites an earlier one, so the result is the last value set.
        if (call.name == "SetTextSize") font.size = int(call.args[0]);
        if (call.name == "SetTextWeight") font.weight = int(call.args[0]);
    }
    return font;
}

class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the headless start does not return 1, the test stops before any state is touched.
        ASSERT_EQ(qt::StartHeadlessGame(DataDir()), 1);
        game.scene = kScenePlay;
        ResetPlayer();
        stage.playerX = -5000.0f;   // keep the sprite out of the pixels read
        stage.cameraX = stage.cameraY = 0.0f;
        // The colours are made after the game has started, in each test.
        grey = MakeColor(64, 64, 64);
        yellow = MakeColor(255, 255, 0);
        red = MakeColor(255, 0, 0);
        blue = MakeColor(0, 0, 255);
        white = MakeColor(255, 255, 255);
    }
    void TearDown() override { qt::StopHeadlessGame(); }

    Calls Draw() {
        // Recording starts empty and runs only around DrawStage, so no set-up calls leak into the
        // result.
        KitClearRecordedCalls();
        KitSetCallRecording(true);
        DrawStage();
        KitSetCallRecording(false);
        return HudCalls(KitRecordedCalls());
    }

    // Counts back-buffer pixels of one colour in a box.
    int CountPixels(int x1, int y1, int x2, int y2, std::uint32_t rgb) {
        int n = 0;
        // The box is half open: from x1 to x2-1 and from y1 to y2-1.
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) n += KitReadPixel(x, y) == rgb;
        return n;
    }

    KitColor grey, yellow, red, blue, white;
};

TEST_F(HudTest, TimedClockShowsWholeSecondsAndTurnsRedAt1200Frames) {
    struct Case {
        int mode, timeLeft;
        const char* value;
        bool red, timeOver;
    };
    // The shown value is timeLeft / 60, truncated toward zero: 1259 gives 20 and -90 gives -1. The
    // colour is red from 1200 frames down, and 1201 is still yellow. TIME OVER appears once
    // timeLeft is 0 or less.
    const Case cases[] = {
        {kModeNormal, 18000, "300", false, false}, {kModeHard, 1259, "20", false, false},
        {kModeThird, 1201, "20", false, false},    {kModeNormal, 1200, "20", true, false},
        {kModeHard, 59, "0", true, false},         {kModeThird, 1, "0", true, false},
        {kModeNormal, 0, "0", true, true},         {kModeHard, -90, "-1", true, true},
    };
    for (const Case& c : cases) {
        game.gameMode = c.mode;
        stage.timeLeft = c.timeLeft;
        stage.elapsedFrames = 4321;
        const Calls calls = Draw();
        // The grey shadow is drawn first, one pixel right and down, and the clock is drawn over
        // it.
        std::vector<Text> expected = {
            {251, 11, grey, std::string("残り時間:") + c.value},
            {250, 10, c.red ? red : yellow, std::string("残り時間:") + c.value},
        };
        if (c.timeOver) expected.push_back({200, 200, blue, "TIME OVER"});
        EXPECT_EQ(Texts(calls), expected) << "mode " << c.mode << " timeLeft " << c.timeLeft;
        const Font font = FontAfter(calls);
        // TIME OVER leaves the size at 40. Without it the clock's 30 stays.
        EXPECT_EQ(font.size, c.timeOver ? 40 : 30);
        EXPECT_EQ(font.weight, 9);
    }
}

TEST_F(HudTest, FreePlayShowsTheStopwatchInsteadOfTheClock) {
    game.gameMode = kModeFreePlay;
    struct Case {
        int elapsed, timeLeft;
        std::vector<std::string> texts;
    };
    // 9999 / 60 gives 166, and 59 gives 0.
    const Case cases[] = {
        {9999, 3000, {"経過時間:166", "経過時間:166"}},
        {59, 500, {"経過時間:0", "経過時間:0"}},
        {120, 0, {"経過時間:2", "経過時間:2", "TIME OVER"}},   // a limit below 1 in free play
    };
    for (const Case& c : cases) {
        stage.elapsedFrames = c.elapsed;
        stage.timeLeft = c.timeLeft;
        const std::vector<Text> texts = Texts(Draw());
        // The assert guards the indexing below.
        ASSERT_EQ(texts.size(), c.texts.size());
        EXPECT_EQ(texts[0], (Text{11, 11, grey, c.texts[0]}));
        EXPECT_EQ(texts[1], (Text{10, 10, yellow, c.texts[1]}));
        if (texts.size() == 3) {
            EXPECT_EQ(texts[2], (Text{200, 200, blue, "TIME OVER"}));
        }
    }
}

TEST_F(HudTest, TimeOverSetsItsOwnSizeAndThickness) {
    stage.timeLeft = 0;
    std::vector<std::string> order;
    for (const KitCall& call : Draw()) {
        if (call.name == "SetTextSize" || call.name == "SetTextWeight")
            order.push_back(call.name + std::to_string(int(call.args[0])));
        if (call.name == "DrawTextFormat") order.push_back(call.text);
    }
    // The clock sets the weight before the size. TIME OVER sets the size before the weight.
    EXPECT_EQ(order, (std::vector<std::string>{"SetTextWeight9", "SetTextSize30", "残り時間:0", "残り時間:0",
                                               "SetTextSize40", "SetTextWeight9", "TIME OVER"}));
}

TEST_F(HudTest, ClockPixelsAreYellowOverAGreyShadowThenRed) {
    stage.timeLeft = 18000;
    Draw();
    // Lower bounds on pixel counts are checked, not exact glyph shapes.
    EXPECT_GT(CountPixels(250, 10, 500, 50, 0xffff00), 20);
    // The shadow box starts one pixel right and down. 0x404040 is the grey built from 64, 64, 64.
    EXPECT_GT(CountPixels(251, 11, 500, 50, 0x404040), 5);
    EXPECT_EQ(CountPixels(250, 10, 500, 50, 0xff0000), 0);
    stage.timeLeft = 1200;
    Draw();
    EXPECT_GT(CountPixels(250, 10, 500, 50, 0xff0000), 20);
    EXPECT_EQ(CountPixels(250, 10, 500, 50, 0xffff00), 0);
    // At 1200 frames the clock is already red, but TIME OVER is not drawn, so no blue appears
    // anywhere on the screen.
    EXPECT_EQ(CountPixels(0, 0, 640, 480, 0x0000ff), 0);
    stage.timeLeft = 0;
    Draw();
    EXPECT_GT(CountPixels(200, 200, 500, 260, 0x0000ff), 20);
}

TEST_F(HudTest, TheTitleShowsNoHeadsUpTextButThePauseBox) {
    // In the title scene, timeLeft 0 still draws no clock and no TIME OVER.
    game.scene = kSceneTitle;
    stage.timeLeft = 0;
    Calls calls = Draw();
    EXPECT_TRUE(Texts(calls).empty());
    EXPECT_EQ(FontAfter(calls).weight, 9);
    EXPECT_EQ(FontAfter(calls).size, -1);   // no size set in the title
    // The pause box is drawn even in the title: PAUSE, two choices and the cursor.
    stage.pauseState = kPauseReleased;
    calls = Draw();
    const std::vector<Text> texts = Texts(calls);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "PAUSE");
}

TEST_F(HudTest, PauseBoxShowsInEveryPausedStateWithTheCursorRow) {
    stage.timeLeft = 18000;
    // State 0 is unpaused, and each non-zero state must draw the box. Both cursor rows are tried
    // for each state.
    for (int state : {0, 1, 2, 3}) {
        for (int cursor : {0, 1}) {
            stage.pauseState = static_cast<std::int16_t>(state);
            stage.pauseCursor = cursor;
            const Calls calls = Draw();
            Calls rects;
            for (const KitCall& call : calls) {
                if (call.name == "DrawRect") rects.push_back(call);
            }
            std::vector<Text> texts = Texts(calls);
            if (state == 0) {
                EXPECT_TRUE(rects.empty());
                EXPECT_EQ(texts.size(), 2u);
                // When unpaused, this point inside the box area is not black.
                EXPECT_NE(KitReadPixel(225, 300), 0x000000u);
                continue;
            }
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ(rects[0].args,
                      (std::vector<double>{220, 170, 420, 310, double(MakeColor(0, 0, 0)), 1}));
            ASSERT_EQ(texts.size(), 6u);
            // The first two texts are the clock and its shadow, so the box texts start at index 2.
            const std::vector<Text> box(texts.begin() + 2, texts.end());
            EXPECT_EQ(box, (std::vector<Text>{{280, 180, white, "PAUSE"},
                                              {260, 220, white, "つづける"},
                                              {275, 250, white, "おわる"},
                                              {230, 220 + 30 * cursor, white, "●"}}));
            EXPECT_EQ(calls.back().name, "DrawTextAt");   // the cursor is the last thing drawn
            EXPECT_EQ(FontAfter(calls).size, 30);
            EXPECT_EQ(FontAfter(calls).weight, 9);
            // The box is opaque black where no text lies; the cursor is white.
            EXPECT_EQ(KitReadPixel(225, 300), 0x000000u);
            EXPECT_EQ(KitReadPixel(415, 175), 0x000000u);
            // White pixels appear only in the chosen row's 30-pixel band and none in the other
            // row's band.
            EXPECT_GT(CountPixels(230, 220 + 30 * cursor, 260, 250 + 30 * cursor, 0xffffff), 10);
            EXPECT_EQ(CountPixels(230, 250 - 30 * cursor, 260, 280 - 30 * cursor, 0xffffff), 0);
        }
    }
}

TEST_F(HudTest, PauseBoxAfterTimeOverLeavesSize30) {
    // A negative timeLeft draws TIME OVER at size 40 first. The pause box drawn after it sets the
    // size back to 30.
    stage.timeLeft = -5;
    stage.pauseState = kPauseHeld;
    const Font font = FontAfter(Draw());
    EXPECT_EQ(font.size, 30);
    EXPECT_EQ(font.weight, 9);
}

}   // namespace
