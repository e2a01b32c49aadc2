// Headless mode as tools rely on it: the virtual clock, the fixed seed, frame
// hooks, the close request, call recording, screenshots and the reset.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {

namespace fs = std::filesystem;

// Each test starts and ends with a full reset, so the clock, hooks, close request and recording
// never carry over between tests. Headless mode is switched back on because the reset clears it.
// StartKit is left to each test.
class KitHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        KitResetForTests();
        KitSetHeadless(true);
    }
    void TearDown() override { KitResetForTests(); }
};

TEST_F(KitHeadless, ClockAdvancesASixtiethPerPresentedFrame) {
    ASSERT_EQ(StartKit(), 0);
    struct Case {
        int frames;
        int ms;
    } cases[] = {{0, 0}, {1, 16}, {2, 33}, {3, 50}, {59, 983}, {60, 1000}, {61, 1016}, {600, 10000}};
    int presented = 0;
    for (const Case& c : cases) {
        // `presented` carries over from one case to the next, so each case presents only the
        // frames it adds to the previous count.
        while (presented < c.frames) {
            PresentFrame();
            ++presented;
        }
        EXPECT_EQ(GetTickMs(), c.ms) << c.frames << " frames";
        EXPECT_EQ(KitPresentedFrames(), c.frames);
    }
    // Setting the clock moves it; frames go on from there.
    KitSetTickMs(5000);
    EXPECT_EQ(GetTickMs(), 5000);
    PresentFrame();
    PresentFrame();
    PresentFrame();
    // Three frames from a set clock add 3 * 1000 / 60 = 50, the same amount they add from zero.
    EXPECT_EQ(GetTickMs(), 5050);
    // Never negative, even near the top of the range.
    KitSetTickMs(0x7fffffff);
    PresentFrame();
    EXPECT_GE(GetTickMs(), 0);
}

TEST_F(KitHeadless, RandomNumbersRepeatForASeedAndCoverTheRange) {
    // `draw` resets and restarts the kit before seeding. This makes each sequence begin at the
    // seed's first value instead of continuing the previous run.
    auto draw = [](std::uint32_t seed) {
        KitResetForTests();
        KitSetHeadless(true);
        KitSetSeed(seed);
        EXPECT_EQ(StartKit(), 0);
        std::vector<int> values;
        for (int i = 0; i < 1000; ++i) values.push_back(RandomUpTo(9));
        return values;
    };
    std::vector<int> first = draw(1), again = draw(1), other = draw(2);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    std::vector<int> counts(10);
    for (int v : first) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 9);
        ++counts[v];
    }
    // 1000 draws over ten values give about 100 of each. The floor of 60 allows for chance but
    // still catches a value that is skipped or heavily underweighted.
    for (int count : counts) EXPECT_GT(count, 60);   // about 100 each
    // The bound is inclusive. RandomUpTo(0) may only give 0, and RandomUpTo(2) must reach all of
    // 0, 1 and 2 within 200 draws.
    EXPECT_EQ(RandomUpTo(0), 0);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(RandomUpTo(2));
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

TEST_F(KitHeadless, HooksRunAroundEachFrameAndCloseIsReported) {
    ASSERT_EQ(StartKit(), 0);
    struct Log {
        std::vector<std::string> steps;
    } log;
    KitSetFrameHooks([](void* user) { static_cast<Log*>(user)->steps.push_back("before"); },
                     [](void* user) {
                         auto* l = static_cast<Log*>(user);
                         l->steps.push_back("after");
                         // The fourth logged step is the second "after", so the close is requested
                         // from inside the hook run by the second PresentFrame.
                         if (l->steps.size() == 4) KitRequestClose();
                     },
                     &log);
    EXPECT_EQ(PumpMessages(), 0);
    PresentFrame();
    EXPECT_EQ(PumpMessages(), 0);
    PresentFrame();   // the after hook asks to close
    EXPECT_NE(PumpMessages(), 0);
    EXPECT_NE(PumpMessages(), 0);   // and it stays closed
    // The trace shows that PumpMessages runs the before hook and PresentFrame runs the after hook.
    // The before hook still runs on the pumps that report the close. No after hook follows them
    // because no frame is presented.
    EXPECT_EQ(log.steps,
              (std::vector<std::string>{"before", "after", "before", "after", "before", "before"}));
}

TEST_F(KitHeadless, CallsAreRecordedWithTheirArguments) {
    ASSERT_EQ(StartKit(), 0);
    KitSetCallRecording(true);
    // Clearing right after recording is switched on drops anything logged earlier, so the list
    // starts at ClearTarget.
    KitClearRecordedCalls();
    ClearTarget();
    DrawRect(1, 2, 3, 4, MakeColor(1, 2, 3), 1);
    DrawTextAt(10, 20, "ＧＯ！", 0xffffff, 0);
    DrawTextFormat(5, 6, 0xff, "%d / %d%%", 7, 8);
    DrawTextFormat(5, 6, 0xff, "PAUSE");
    DrawImageRotated(320, 240, 1.5, 0.25, 0, 1, 1);
    IsKeyHeld(57);
    KitSetCallRecording(false);
    PresentFrame();   // not recorded any more
    std::vector<std::string> formatted;
    for (const KitCall& call : KitRecordedCalls()) formatted.push_back(KitFormatCall(call));
    // MakeColor is logged before DrawRect because arguments are evaluated first. 66051 is
    // 0x010203, the bytes packed red, green, blue. Strings are logged after the numbers.
    // DrawTextFormat logs its extra numbers and then the formatted text, where "%d%%" turns 8 into
    // "8%". The IsKeyHeld query is logged like a draw.
    EXPECT_EQ(formatted, (std::vector<std::string>{
                             "ClearTarget()",
                             "MakeColor(1, 2, 3)",
                             "DrawRect(1, 2, 3, 4, 66051, 1)",
                             "DrawTextAt(10, 20, 16777215, 0, \"ＧＯ！\")",
                             "DrawTextFormat(5, 6, 255, 7, 8, \"7 / 8%\")",
                             "DrawTextFormat(5, 6, 255, \"PAUSE\")",
                             "DrawImageRotated(320, 240, 1.5, 0.25, 0, 1, 1)",
                             "IsKeyHeld(57)",
                         }));
}

TEST_F(KitHeadless, ShotWritesThePicture) {
    ASSERT_EQ(StartKit(), 0);
    DrawRect(0, 0, 10, 10, 0xff0000, 1);
    // The process id in the name keeps test processes that run side by side from writing the same
    // file.
    fs::path shot = fs::temp_directory_path() / ("kit_shot_" + std::to_string(::getpid()) + ".png");
    ASSERT_EQ(KitSaveShot(shot.string().c_str()), 0);
    std::ifstream file(shot, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // A PNG file starts with one signature byte followed by "PNG". A size over 100 bytes rules out
    // a file holding only a header.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_GT(bytes.size(), 100u);
    fs::remove(shot);
    // Saving into a folder that does not exist must return -1 rather than 0.
    EXPECT_EQ(KitSaveShot("/nonexistent-folder/shot.png"), -1);
}

TEST_F(KitHeadless, ResetReturnsToProgramStart) {
    ASSERT_EQ(StartKit(), 0);
    SetBlendMode(1, 10);
    SetTextSize(40);
    KitSetKeyHeld(57, true);
    KitSetPadBits(0x10);
    KitRequestClose();
    PresentFrame();
    KitResetForTests();
    // The reset turns headless mode off, so it must be set again before the second StartKit.
    EXPECT_FALSE(KitIsHeadless());
    KitSetHeadless(true);
    ASSERT_EQ(StartKit(), 0);
    EXPECT_EQ(KitPresentedFrames(), 0);
    EXPECT_EQ(GetTickMs(), 0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(IsKeyHeld(57), 0);
    EXPECT_EQ(GetPadBits(1), 0);
    // The blend mode set before the reset must no longer apply. The white pixel has to read back
    // exactly as drawn.
    DrawRect(0, 0, 1, 1, 0xffffff, 1);   // blending is off again
    EXPECT_EQ(KitReadPixel(0, 0), 0xffffffu);
    // A second StartKit in one run is harmless; ShutdownKit ends it.
    EXPECT_EQ(StartKit(), 0);
    EXPECT_EQ(ShutdownKit(), 0);
}

}   // namespace
