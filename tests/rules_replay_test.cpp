// The stage rules inside the whole game: free play on fixture stages through
// quorvane-replay, read back from its per-frame trace.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Trace = std::vector<std::map<std::string, std::string>>;

// Title, its mode menu down to free play, the stage list, stage 1.
const char* const kToFreePlay = "10 -\n2 Z\n5 -\n2 Down\n3 -\n2 Down\n3 -\n2 Down\n3 -\n2 Z\n10 -\n2 Z\n";

// The frames of stage play only, from its first.
Trace PlayFrames(const qt::FixtureMap& map, const std::string& script) {
    const std::string dir = qt::MakeDataDir({{"mapdata/stage01.txt", map.Text()}});
    const qt::ReplayRun run = qt::RunReplay(dir, std::string(kToFreePlay) + script, "--trace");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Trace frames;
    for (const std::string& line : run.lines) {
        auto fields = qt::ParseTraceLine(line);
        if (fields["scene"] == "1" || !frames.empty()) frames.push_back(fields);
    }
    EXPECT_FALSE(frames.empty()) << "stage play never started";
    return frames;
}

float Num(const std::map<std::string, std::string>& frame, const char* name) {
    auto it = frame.find(name);
    return it == frame.end() ? -99999.0f : std::stof(it->second);
}

qt::FixtureMap GroundWithStart() {
    qt::FixtureMap map;
    map.Fill(0, 399, 16, 'H').Set(2, 15, 'A');
    map.limit = 3000;
    return map;
}

TEST(RulesReplayTest, RunningTakesStarsAndFreePlayHasNoTimeBonus) {
    qt::FixtureMap map = GroundWithStart();
    map.Fill(8, 12, 15, 'c').Set(14, 15, 'f');
    const Trace frames = PlayFrames(map, "50 -\n60 Right\n20 Z\n");
    ASSERT_GE(frames.size(), 120u);
    EXPECT_EQ(Num(frames[0], "playerX"), 64.0f);
    EXPECT_EQ(Num(frames[0], "playerY"), 480.0f);
    float top = 1000.0f;
    for (const auto& frame : frames) top = std::min(top, Num(frame, "playerY"));
    EXPECT_EQ(top, 380.0f);   // a held jump rises 100 px
    EXPECT_EQ(Num(frames.back(), "stars"), 5.0f);
    EXPECT_EQ(Num(frames.back(), "timeLeft"), 3000.0f);
    EXPECT_EQ(Num(frames[109], "vx"), 6.0f);
}

// Into the entry, out at the other pipe in the ground, through its hole,
// below the stage and back at the start.
TEST(RulesReplayTest, AWarpThenAFallBackToTheStart) {
    qt::FixtureMap map = GroundWithStart();
    map.Set(10, 15, '!').Set(10, 16, '#').Set(100, 16, '#');
    const Trace frames = PlayFrames(map, "50 -\n50 Right\n250 -\n");
    int caught = -1, left = -1, over = -1, respawned = -1;
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        const int phase = static_cast<int>(Num(frames[i], "warpPhase"));
        if (caught < 0 && phase == 1) caught = i;
        if (left < 0 && phase == 2) left = i;
        if (left >= 0 && over < 0 && phase == 0) over = i;
        if (over >= 0 && respawned < 0 && Num(frames[i], "state") == 5.0f) respawned = i;
    }
    ASSERT_GE(caught, 0);
    ASSERT_GE(left, 0);
    ASSERT_GE(over, 0);
    ASSERT_GE(respawned, 0);
    EXPECT_EQ(Num(frames[caught], "playerX"), 320.0f);
    EXPECT_EQ(Num(frames[caught], "playerY"), 480.0f);
    EXPECT_EQ(left - caught, 64);
    EXPECT_EQ(Num(frames[left], "playerX"), 3200.0f);
    // Both pipes step in the frame of the pipe catch: the catching one, then the other.
    EXPECT_EQ(Num(frames[left], "playerY"), 482.0f);
    EXPECT_EQ(Num(frames[left], "cameraX"), 2944.0f);
    EXPECT_EQ(over - left, 31);   // two pipes: two exit steps a frame
    EXPECT_EQ(Num(frames[over], "playerY"), 544.0f);
    EXPECT_EQ(Num(frames[respawned], "playerX"), 64.0f);
    EXPECT_EQ(Num(frames[respawned], "playerY"), 448.0f);
}

TEST(RulesReplayTest, ATrapPutsThePlayerOutUntilTheRespawn) {
    qt::FixtureMap map = GroundWithStart();
    map.Set(9, 15, 'g');
    const Trace frames = PlayFrames(map, "50 -\n60 Right\n100 -\n");
    int out = -1, back = -1;
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        if (out < 0 && Num(frames[i], "state") == 8.0f) out = i;
        if (out >= 0 && back < 0 && Num(frames[i], "state") == 5.0f) back = i;
    }
    ASSERT_GE(out, 0);
    ASSERT_GE(back, 0);
    EXPECT_EQ(Num(frames[out], "vy"), -15.0f + 1.0f);   // its fall began in the same frame
    EXPECT_EQ(Num(frames[out], "animFirst"), 7.0f);
    for (int i = out; i < back; ++i) EXPECT_EQ(Num(frames[i], "state"), 8.0f);
    for (const auto& frame : frames) {   // every visit went through to the last cell
        EXPECT_EQ(Num(frame, "cellColumn"), 399.0f);
        EXPECT_EQ(Num(frame, "cellRow"), 19.0f);
    }
    EXPECT_EQ(Num(frames[back], "playerX"), 64.0f);
}

}   // namespace
