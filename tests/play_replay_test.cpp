// A fixture stage played end to end through the replay runner: start from
// the title, run, fall and respawn, reach the goal, or run out of time.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using Trace = std::vector<std::map<std::string, std::string>>;

// Title: open the menu, choose "ノーマル"; the how-to page: confirm. The
// stage's first frame is frame 7.
const char* const kStartNormal = "1 Z\n1 -\n1 Z\n1 -\n1 Z\n1 -\n";
constexpr int kFirstStageFrame = 7;

std::string TitleMap() {
    qt::FixtureMap title;
    title.Fill(0, 399, 16, 'H').Set(10, 15, 'A');
    return title.Text();
}

Trace PlayStage(const qt::FixtureMap& stage, const std::string& script) {
    const std::string dir =
        qt::MakeDataDir({{"mapdata/stage01.txt", stage.Text()}, {"media/title.txt", TitleMap()}});
    const qt::ReplayRun run = qt::RunReplay(dir, script, "--trace");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Trace trace;
    for (const std::string& line : run.lines) trace.push_back(qt::ParseTraceLine(line));
    return trace;
}

// The first frame (1-based) at which a field takes a value, or 0.
int FirstFrame(const Trace& trace, const std::string& field, const std::string& value) {
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].at(field) == value) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool HasSound(const std::map<std::string, std::string>& frame, const std::string& slot) {
    const std::string list = "," + frame.at("sounds") + ",";
    return list.find("," + slot + ",") != std::string::npos;
}

TEST(PlayReplayTest, RunningRightReachesTheGoal) {
    qt::FixtureMap stage;
    stage.Fill(0, 399, 16, 'H').Set(30, 15, 'Z').Set(12, 15, 'c');
    stage.limit = 3000;
    const Trace trace = PlayStage(stage, std::string(kStartNormal) + "400 Right\n");
    ASSERT_GE(trace.size(), 100u);
    EXPECT_EQ(trace[kFirstStageFrame - 2].at("scene"), "1");
    EXPECT_EQ(trace[kFirstStageFrame - 2].at("timeLeft"), "6000");   // doubled in mode 0
    const int goal = FirstFrame(trace, "scene", "2");
    ASSERT_GT(goal, kFirstStageFrame) << "the goal was never reached";
    EXPECT_TRUE(HasSound(trace[goal - 1], "8"));
    EXPECT_EQ(trace[goal - 1].at("stars"), "1");
    // The clock started with the shot and ran until the goal.
    const int shot = kFirstStageFrame + 44;
    EXPECT_TRUE(HasSound(trace[shot - 1], "3"));
    EXPECT_EQ(trace[shot - 1].at("timeLeft"), "5999");
}

TEST(PlayReplayTest, AFallRespawnsAtTheStartWithTheStarBack) {
    qt::FixtureMap stage;
    stage.Fill(0, 399, 16, 'H')
        .Fill(20, 24, 16, '.')
        .Fill(20, 24, 17, '.')
        .Fill(20, 24, 18, '.')
        .Fill(20, 24, 19, '.')
        .Set(15, 15, 'c');
    stage.limit = 3000;
    const Trace trace = PlayStage(stage, std::string(kStartNormal) + "300 Right\n");
    const int respawn = FirstFrame(trace, "state", "5");
    ASSERT_GT(respawn, kFirstStageFrame) << "the player never fell";
    const auto& frame = trace[respawn - 1];
    EXPECT_TRUE(HasSound(frame, "5"));
    EXPECT_EQ(frame.at("scene"), "1");
    EXPECT_EQ(frame.at("playerX"), "0");
    EXPECT_EQ(frame.at("stateTimer"), "-30");
    EXPECT_EQ(frame.at("playerY"), "448");
    EXPECT_EQ(frame.at("stars"), "0");
    EXPECT_EQ(trace[respawn - 2].at("stars"), "1");   // taken on the way, given back
}

TEST(PlayReplayTest, TheClockRunsOutIntoTheTimeOverScene) {
    qt::FixtureMap stage;
    stage.Fill(0, 399, 16, 'H');
    stage.limit = 50;   // 100 frames in mode 0
    const Trace trace = PlayStage(stage, std::string(kStartNormal) + "200 -\n");
    const int over = FirstFrame(trace, "scene", "3");
    // 45 frames of "Ready", the clock from the shot on: 100 frames later.
    EXPECT_EQ(over, kFirstStageFrame + 44 + 99);
    ASSERT_GT(over, 0);
    EXPECT_EQ(trace[over - 1].at("timeLeft"), "0");
    EXPECT_TRUE(HasSound(trace[over - 1], "5"));
    EXPECT_FALSE(HasSound(trace[over - 1], "4"));
    int countdowns = 0;
    for (const auto& frame : trace) countdowns += HasSound(frame, "4");
    EXPECT_EQ(countdowns, 1);   // at 60 frames left
}

TEST(PlayReplayTest, PauseAndGiveUpThroughTheRealFrameLoop) {
    qt::FixtureMap stage;
    stage.Fill(0, 399, 16, 'H');
    const Trace trace =
        PlayStage(stage, std::string(kStartNormal) + "60 -\n2 Space\n3 -\n2 Space\n1 -\n5 -\n1 F2\n2 -\n");
    const int paused = kFirstStageFrame + 60;
    EXPECT_EQ(trace[paused - 1].at("pauseState"), "1");
    EXPECT_EQ(trace[paused + 1].at("pauseState"), "2");
    EXPECT_EQ(trace[paused + 4].at("pauseState"), "3");
    EXPECT_EQ(trace[paused + 6].at("pauseState"), "0");
    EXPECT_TRUE(HasSound(trace[paused + 6], "2"));
    // The clock stood still while paused and ran on the frame of resume.
    EXPECT_EQ(std::stoi(trace[paused - 2].at("timeLeft")) - 1, std::stoi(trace[paused + 6].at("timeLeft")));
    const int gaveUp = FirstFrame(trace, "scene", "3");
    EXPECT_EQ(gaveUp, paused + 13);
}

}   // namespace
