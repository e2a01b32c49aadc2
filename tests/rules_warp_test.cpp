// Warps: the catch at an entry, the hold, the pipe below it, the exit at the
// partner pipe and the sinking out; timings follow the number of warp cells.
#include "game/collision.h"
#include "tests/rules_support.h"

namespace {

class WarpTest : public rules::RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        ReleaseAll();
        stage.readyCountdown = 0;
    }

    void UseCells(std::initializer_list<std::tuple<int, int, char>> cells) {
        qt::FixtureMap map;
        for (const auto& [column, row, cell] : cells) map.Set(column, row, cell);
        UseMap(map);
    }

    // Frames until the warp leaves the given phase; -1 if it never does.
    int FramesWhilePhase(int phase, int limit = 400) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (stage.warpPhase != phase) return frame;
        }
        return -1;
    }
};

TEST_F(WarpTest, OneEntryAndTwoPipes) {
    UseCells({{10, 10, '!'}, {10, 11, '#'}, {100, 5, '#'}});
    Place(325.0f, 318.0f, kPlayerAir);
    Frame();
    ASSERT_EQ(stage.warpPhase, kWarpEntering);
    EXPECT_EQ(stage.warpTimer, -32);
    EXPECT_EQ(stage.playerX, 320.0f);
    EXPECT_EQ(stage.playerY, 320.0f);
    EXPECT_EQ(Player.vx, 0.0f);

    Frame();
    EXPECT_EQ(stage.warpTimer, -31);
    EXPECT_EQ(Player.animFirst, 1);
    EXPECT_EQ(Player.animCount, 4);
    EXPECT_EQ(Player.animFps, 8);
    EXPECT_FLOAT_EQ(Player.spinAngle, 0.1415925f);

    // 64 entry steps in all, the pipe catch in the frame of the last one.
    EXPECT_EQ(FramesWhilePhase(1), 63);
    EXPECT_EQ(stage.warpPhase, kWarpLeaving);
    EXPECT_EQ(stage.warpTimer, 33);
    EXPECT_EQ(stage.playerX, 3200.0f);
    EXPECT_EQ(stage.playerY, 160.0f - 32.0f + 1.0f);
    EXPECT_EQ(stage.cameraX, 3200.0f - 256.0f);
    EXPECT_EQ(Player.vy, 0);

    // Both pipes step in every frame: 2 px a frame, out 32 px below the pipe.
    Frame();
    EXPECT_EQ(stage.warpTimer, 35);
    EXPECT_EQ(stage.playerY, 131.0f);
    EXPECT_EQ(FramesWhilePhase(2), 31);
    EXPECT_EQ(stage.warpPhase, kWarpNone);
    EXPECT_EQ(stage.warpTimer, 0);
    EXPECT_EQ(stage.playerX, 3200.0f);
    EXPECT_EQ(stage.playerY, 192.0f);
    EXPECT_EQ(Player.state, kPlayerAir);   // a warp leaves the state alone

    Frame();   // free again: it falls
    EXPECT_GT(Player.vy, 0);
}

TEST_F(WarpTest, APipeWithoutPartnerLeadsToItself) {
    UseCells({{10, 10, '!'}, {10, 11, '#'}});
    Place(325.0f, 318.0f, kPlayerAir);
    Frame();
    EXPECT_EQ(FramesWhilePhase(1), 64);
    EXPECT_EQ(stage.playerX, 320.0f);
    // One cell above the pipe: the entry's centre, one step down.
    EXPECT_EQ(stage.playerY, 321.0f);
    EXPECT_EQ(stage.cameraX, 64.0f);
    EXPECT_EQ(FramesWhilePhase(2), 63);
    EXPECT_EQ(stage.playerY, 352.0f + 32.0f);
    EXPECT_EQ(stage.warpPhase, kWarpNone);
}

// Each pipe leads to the first other pipe in row order.
TEST_F(WarpTest, TheFirstPipeOfTheStageIsEveryOtherPipesPartner) {
    UseCells({{10, 10, '!'}, {10, 11, '#'}, {200, 2, '#'}, {150, 7, '#'}});
    Place(325.0f, 318.0f, kPlayerAir);
    Frame();
    EXPECT_EQ(FramesWhilePhase(1), 64);
    EXPECT_EQ(stage.playerX, 6400.0f);
    EXPECT_EQ(stage.playerY, 64.0f - 32.0f + 1.0f);
}

TEST_F(WarpTest, TwoEntriesHalveTheHold) {
    UseCells({{10, 10, '!'}, {10, 11, '#'}, {50, 3, '!'}, {60, 5, '#'}});
    Place(325.0f, 318.0f, kPlayerAir);
    Frame();
    ASSERT_EQ(stage.warpTimer, -32);
    Frame();
    EXPECT_EQ(stage.warpTimer, -30);
    EXPECT_EQ(FramesWhilePhase(1), 31);
    EXPECT_EQ(stage.playerX, 1920.0f);
    EXPECT_EQ(stage.playerY, 129.0f);
    EXPECT_EQ(FramesWhilePhase(2), 32);
    EXPECT_EQ(stage.playerY, 192.0f);
}

TEST_F(WarpTest, AnEntryWithoutAPipeBelowHoldsThePlayer) {
    UseCells({{10, 10, '!'}, {30, 11, '#'}});
    Place(325.0f, 318.0f, kPlayerAir);
    EXPECT_EQ(FramesWhilePhase(0), 1);
    EXPECT_EQ(FramesWhilePhase(1, 300), -1);
    EXPECT_EQ(stage.warpTimer, 32);
    EXPECT_EQ(stage.playerX, 320.0f);
    EXPECT_EQ(stage.playerY, 320.0f);
    CancelWarp();
    EXPECT_EQ(stage.warpPhase, kWarpNone);
    EXPECT_EQ(stage.warpTimer, 0);
    Frame();
    EXPECT_EQ(stage.warpPhase, kWarpEntering);   // still on the entry: caught again at once
    EXPECT_EQ(stage.warpTimer, -32);
}

TEST_F(WarpTest, AfterAWarpAnEntryCatchesAgain) {
    UseCells({{10, 10, '!'}, {10, 11, '#'}, {100, 5, '#'}});
    Place(325.0f, 318.0f, kPlayerAir);
    Frame();
    FramesWhilePhase(1);
    FramesWhilePhase(2);
    ASSERT_EQ(stage.warpPhase, kWarpNone);
    Place(310.0f, 330.0f, kPlayerAir);
    Frame();
    EXPECT_EQ(stage.warpPhase, kWarpEntering);
    EXPECT_EQ(stage.playerX, 320.0f);
}

// The warp holds the player but the other cells go on acting on it.
TEST_F(WarpTest, OtherCellsStillActDuringAWarp) {
    UseCells({{10, 10, '!'}, {10, 11, '#'}, {100, 5, '#'}, {100, 4, 'c'}});
    Place(325.0f, 318.0f, kPlayerAir);
    Frame();
    FramesWhilePhase(1);
    ASSERT_EQ(stage.warpPhase, kWarpLeaving);
    EXPECT_EQ(Cell(100, 4), 'c');   // visited before the catch in that frame
    Frame();
    EXPECT_EQ(Cell(100, 4), '.');
    EXPECT_EQ(stage.stars, 1);
}

TEST_F(WarpTest, DirectCalls) {
    UseCells({{10, 10, '!'}, {10, 11, '#'}, {20, 3, '#'}});
    const int entry = CellIndex(10, 10);
    const int pipe = CellIndex(20, 3);

    // Touching edges do not catch.
    Place(336.0f + 8.0f, 320.0f, kPlayerAir);
    AtCell(10, 10);
    EnterWarp(grid.cellPos[entry].x, grid.cellPos[entry].y, stage.playerY);
    EXPECT_EQ(stage.warpPhase, kWarpNone);
    Place(343.5f, 320.0f, kPlayerAir);
    EnterWarp(grid.cellPos[entry].x, grid.cellPos[entry].y, stage.playerY);
    EXPECT_EQ(stage.warpPhase, kWarpEntering);

    // An exit step runs at any pipe, however far the player is.
    stage.warpPhase = kWarpLeaving;
    stage.warpTimer = 95;
    stage.playerY = 500.0f;
    AtCell(20, 3);
    ExitWarp(grid.cellPos[pipe].x, grid.cellPos[pipe].y, stage.playerY, '#');
    EXPECT_EQ(stage.playerY, 501.0f);
    EXPECT_EQ(stage.warpPhase, kWarpNone);
    EXPECT_EQ(stage.warpTimer, 0);

    // A pipe that does not reach the player in phase 1 does nothing.
    stage.warpPhase = kWarpEntering;
    stage.warpTimer = 32;
    ExitWarp(grid.cellPos[pipe].x, grid.cellPos[pipe].y, stage.playerY, '#');
    EXPECT_EQ(stage.warpPhase, kWarpEntering);
    EXPECT_EQ(stage.warpTimer, 32);
    EXPECT_EQ(stage.playerY, 501.0f);
    CancelWarp();
}

}   // namespace
