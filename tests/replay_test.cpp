// The replay runner's interface: script, frames, trace fields, shots, exit codes.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

TEST(ReplayTest, TracePrintsOneLinePerFrameWithTheGameState) {
    std::string dir = qt::MakeDataDir();
    // The script gives 3 idle frames, then 2 frames with Z and Right held; the line starting with
    // # is skipped and adds no frame.
    qt::ReplayRun run = qt::RunReplay(dir, "3 -\n# a comment\n2 Z+Right\n", "--trace");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // 3 + 2 = 5 frames, and --trace prints one line for each.
    ASSERT_EQ(run.lines.size(), 5u);
    auto first = qt::ParseTraceLine(run.lines[0]);
    auto last = qt::ParseTraceLine(run.lines[4]);
    EXPECT_EQ(first["frame"], "1");
    EXPECT_EQ(last["frame"], "5");
    for (const char* name : {"scene",
                             "gameMode",
                             "stageIndex",
                             "stageCursor",
                             "titleMenuOpen",
                             "playerX",
                             "playerY",
                             "vx",
                             "vy",
                             "state",
                             "onGround",
                             "stateTimer",
                             "facingLeft",
                             "spinAngle",
                             "animFirst",
                             "animCount",
                             "animFps",
                             "timeLeft",
                             "readyCountdown",
                             "elapsedFrames",
                             "stars",
                             "starsAtCheckpoint",
                             "totalScore",
                             "respawnX",
                             "respawnY",
                             "cameraX",
                             "cameraY",
                             "warpPhase",
                             "warpTimer",
                             "pauseState",
                             "pauseCursor",
                             "bonusPopupTimer",
                             "jumpLatch",
                             "hiScore",
                             "prevPlayerX",
                             "prevPlayerY",
                             "bonusPopupX",
                             "bonusPopupY",
                             "backgroundKind",
                             "cellColumn",
                             "cellRow",
                             "jumpSpeed",
                             "runAccel",
                             "warpFps",
                             "peels",
                             "stageMapSum",
                             "savedMapSum",
                             "sounds",
                             "music"}) {
        // Each listed field must appear exactly once in a trace line; ParseTraceLine returns a map
        // keyed by field name.
        EXPECT_EQ(last.count(name), 1u) << name;
    }
    // With the data dir just made, hiScore prints as three zero values joined by commas.
    EXPECT_EQ(last["hiScore"], "0,0,0");
}

TEST(ReplayTest, WithoutTraceOnlyTheLastFrameIsPrinted) {
    std::string dir = qt::MakeDataDir();
    // The script covers only 4 frames, but --frames 7 sets the run length.
    qt::ReplayRun run = qt::RunReplay(dir, "4 -\n", "--frames 7");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.lines.size(), 1u);
    // Without --trace, the single line printed is the last frame, numbered 7, past the script's
    // end.
    EXPECT_EQ(qt::ParseTraceLine(run.lines[0])["frame"], "7");
}

TEST(ReplayTest, EscapeEndsTheGameWithItsExitCode) {
    std::string dir = qt::MakeDataDir();
    // Two idle frames run, and then Esc ends the game on the third frame.
    qt::ReplayRun run = qt::RunReplay(dir, "2 -\n1 Esc\n5 -\n", "--trace");
    EXPECT_EQ(run.exitCode, 0);
    // Only the two frames before Esc are traced, so the Esc frame and the 5 frames after it print
    // nothing, and the exit code is still 0.
    EXPECT_EQ(run.lines.size(), 2u);
}

TEST(ReplayTest, AMissingSheetGivesMinusOne) {
    std::string dir = qt::MakeDataDir();
    // Removing this sheet from the data dir makes the run return -1.
    std::filesystem::remove(dir + "/media/story.png");
    qt::ReplayRun run = qt::RunReplay(dir, "2 -\n");
    EXPECT_EQ(run.exitCode, -1);
}

TEST(ReplayTest, ShotWritesAPngOfTheBackBuffer) {
    std::string dir = qt::MakeDataDir();
    std::string shot = dir + "/shot.png";
    // --shot takes frame:path, here saving frame 2 of a 3-frame run.
    qt::ReplayRun run = qt::RunReplay(dir, "3 -\n", "--shot 2:" + shot);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::string bytes = qt::ReadFile(shot);
    // A PNG file opens with an 8-byte signature whose bytes 1 to 3 spell PNG, so the file must be
    // longer than that.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(ReplayTest, BadScriptsAreRefused) {
    std::string dir = qt::MakeDataDir();
    // A key name the script does not know and a count that is not a number are both refused with
    // exit code 2.
    EXPECT_EQ(qt::RunReplay(dir, "2 Jump\n").exitCode, 2);
    EXPECT_EQ(qt::RunReplay(dir, "two -\n").exitCode, 2);
}

TEST(ReplayTest, KitTracePrintsTheKitCalls) {
    std::string dir = qt::MakeDataDir();
    qt::ReplayRun run = qt::RunReplay(dir, "1 -\n", "--kit-trace");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    bool sawPresent = false;
    // rfind at position 0 only matches at the start, so this tests whether the line begins with
    // PresentFrame.
    for (const std::string& line : run.lines) sawPresent |= line.rfind("PresentFrame", 0) == 0;
    EXPECT_TRUE(sawPresent);
}

TEST(ReplayTest, ConfirmsActOncePerPressAndF1ReturnsToTheTitleInThatFrame) {
    std::string dir = qt::MakeDataDir({}, /*withStages=*/true);
    // Z opens the menu, a held Z does nothing more, the next press picks the
    // mode, the next starts stage 1; F1 then brings the title back at once.
    qt::ReplayRun run = qt::RunReplay(dir, "1 Z\n3 Z\n1 -\n1 Z\n1 -\n1 Z\n3 -\n1 F1\n1 -\n", "--trace");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The frames are 1 + 3 + 1 + 1 + 1 + 1 + 3 + 1 + 1 = 13, one trace line each.
    ASSERT_EQ(run.lines.size(), 13u);
    // Converts a 1-based frame number to its index in run.lines.
    auto frame = [&](int n) { return qt::ParseTraceLine(run.lines[n - 1]); };
    EXPECT_EQ(frame(1)["titleMenuOpen"], "1");
    EXPECT_EQ(frame(4)["scene"], "4");   // Z still held from frame 1
    EXPECT_EQ(frame(6)["scene"], "5");
    EXPECT_EQ(frame(6)["music"], "halt:0");
    EXPECT_EQ(frame(9)["scene"], "1");
    EXPECT_EQ(frame(9)["music"], "start:1");
    EXPECT_EQ(frame(12)["scene"], "4");
    // F1 is pressed on frame 12, and that same frame already shows scene 4 and the three music
    // events in order.
    EXPECT_EQ(frame(12)["music"], "halt:0,halt:1,start:0");
    // The frame after F1 stays on scene 4.
    EXPECT_EQ(frame(13)["scene"], "4");
}

}   // namespace
