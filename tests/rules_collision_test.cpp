// Solid cells, steps and crumble blocks against the player: direct calls at
// one cell, and whole frames of the rules on small maps.
#include <string>
#include <vector>

#include "game/collision.h"
#include "tests/rules_support.h"

namespace {

class CollisionTest : public rules::RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        ReleaseAll();
        stage.readyCountdown = 0;
    }

    // Collides the player with the cell, as the visit's step a does.
    static void Collide(int column, int row) {
        AtCell(column, row);
        const int index = CellIndex(column, row);
        CollideSolidCell(grid.cellPos[index].x, grid.cellPos[index].y, stage.playerY);
    }

    static void Crumble(int column, int row) {
        AtCell(column, row);
        const int index = CellIndex(column, row);
        UpdateCrumbleBlock(grid.cellPos[index].x, grid.cellPos[index].y, stage.playerY);
    }

    static qt::FixtureMap Ground(int row = 10) {
        qt::FixtureMap map;
        map.Fill(0, 399, row, 'H');
        return map;
    }
};

TEST_F(CollisionTest, ALandingStandsThePlayerOnTheCell) {
    qt::FixtureMap map;
    map.Set(10, 10, 'H');
    UseMap(map);
    Place(320.0f, 292.0f, kPlayerAir);   // 28 px above the centre, falling
    Player.vy = 10;
    Collide(10, 10);
    EXPECT_EQ(stage.playerY, 288.0f);
    EXPECT_EQ(stage.playerX, 320.0f);
    EXPECT_EQ(Player.state, kPlayerGround);
    EXPECT_EQ(Player.vy, 0);
    EXPECT_EQ(stage.onGround, 1);
}

TEST_F(CollisionTest, AStandingPlayerStaysOnTheGroundFrameAfterFrame) {
    UseMap(Ground());
    Place(500.0f, 200.0f, kPlayerAir);
    Frames(40);
    for (int frame = 0; frame < 30; ++frame) {
        Frame();
        ASSERT_EQ(stage.playerY, 288.0f) << frame;
        ASSERT_EQ(Player.state, kPlayerGround) << frame;
        ASSERT_EQ(stage.onGround, 1) << frame;
    }
    EXPECT_EQ(Player.animFirst, 0);
}

TEST_F(CollisionTest, AHeldJumpHopsOnEveryLanding) {
    UseMap(Ground());
    StandOnRow(500.0f, 10);
    input.jumpHeld = 1;
    int landings = 0;
    for (int frame = 0; frame < 120; ++frame) {
        Frame();
        if (Player.state == kPlayerGround) ++landings;
        EXPECT_GE(stage.playerY, 188.0f);
        EXPECT_EQ(input.jumpLatch, 1);
    }
    EXPECT_GE(Plays(kSoundJump), 3);
    // Every landing but one in the last frame is followed by a jump.
    EXPECT_EQ(Plays(kSoundJump), landings + (Player.state == kPlayerGround ? 0 : 1));
}

TEST_F(CollisionTest, HeadBump) {
    struct Case {
        float x, y, vx;
        int vy, state;
        float xAfter, yAfter;
        int vyAfter;
    };
    // A cell at (320, 160).
    const Case cases[] = {
        {320.0f, 180.0f, 0.0f, -10, 1, 320.0f, 192.0f, 0},   // bumped, put under the cell
        {320.0f, 180.0f, 0.0f, 2, 1, 320.0f, 180.0f, 2},     // falling: no bump
        {320.0f, 180.0f, 0.0f, 0, 2, 320.0f, 192.0f, 0},
        {320.0f, 180.0f, 0.0f, -10, kPlayerGround, 320.0f, 180.0f, -10},   // grounded: no bump
        {320.0f, 176.0f, 0.0f, -10, kPlayerAir, 320.0f, 176.0f, -10},      // top on the centre line
        {341.0f, 180.0f, 0.0f, -10, kPlayerAir, 341.0f, 192.0f, 0},        // 21 px off: bumped
        {342.0f, 180.0f, 0.0f, -10, kPlayerAir, 345.0f, 180.0f, -10},      // 22 px off: pushed aside
        {340.0f, 180.0f, 6.0f, -10, kPlayerAir, 340.0f, 192.0f, 0},        // judged from x - vx
    };
    qt::FixtureMap map;
    map.Set(10, 5, 'H');
    UseMap(map);
    for (const Case& c : cases) {
        Place(c.x, c.y, c.state);
        Player.vx = c.vx;
        Player.vy = c.vy;
        Collide(10, 5);
        EXPECT_EQ(stage.playerX, c.xAfter) << c.x << " " << c.y << " " << c.vy;
        EXPECT_EQ(stage.playerY, c.yAfter) << c.x << " " << c.y << " " << c.vy;
        EXPECT_EQ(Player.vy, c.vyAfter) << c.x << " " << c.y << " " << c.vy;
    }
}

// A grounded runner at y 288 (feet on row 10) against a cell of row 9.
TEST_F(CollisionTest, SidePushAndStepUp) {
    struct Case {
        char cell;
        int column;
        float x, vx;
        std::uint8_t grounded;
        float xAfter, yAfter, vxAfter;
    };
    const Case cases[] = {
        {'H', 12, 362.0f, 6.0f, 1, 359.0f, 288.0f, 0.0f},   // full cell: stopped touching it
        {'H', 10, 338.0f, -6.0f, 1, 345.0f, 288.0f, 0.0f},
        {'a', 12, 362.0f, 6.0f, 1, 359.0f, 272.0f, 6.0f},   // half step: lifted 16 px
        {'a', 10, 338.0f, -6.0f, 1, 345.0f, 272.0f, -6.0f},
        {'a', 12, 362.0f, 6.0f, 0, 359.0f, 288.0f, 0.0f},    // in the air: stopped
        {'a', 12, 362.0f, -1.0f, 1, 359.0f, 288.0f, 0.0f},   // backing away: stopped
        {'b', 12, 362.0f, 6.0f, 1, 359.0f, 288.0f, 0.0f},
    };
    for (const Case& c : cases) {
        qt::FixtureMap map = Ground();
        map.Set(c.column, 9, c.cell);
        UseMap(map);
        StandOnRow(c.x, 10);
        Player.vx = c.vx;
        stage.onGround = c.grounded;
        Collide(c.column, 9);
        EXPECT_EQ(stage.playerX, c.xAfter) << c.cell << c.column << " " << c.vx;
        EXPECT_EQ(stage.playerY, c.yAfter) << c.cell << c.column << " " << c.vx;
        EXPECT_EQ(Player.vx, c.vxAfter) << c.cell << c.column << " " << c.vx;
        EXPECT_EQ(Player.state, kPlayerGround);
    }
}

// 'b' followed in the grid by the byte 0xB1 is not pushed against; the last
// cell of the grid has no byte after it.
TEST_F(CollisionTest, InvisibleStepExemption) {
    qt::FixtureMap map = Ground();
    map.Set(12, 9, 'b');
    UseMap(map);
    SetCell(12, 10, 0xB1);
    RefreshCellGrid();
    StandOnRow(362.0f, 10);
    Player.vx = 6.0f;
    Collide(12, 9);
    EXPECT_EQ(stage.playerX, 362.0f);
    EXPECT_EQ(Player.vx, 6.0f);

    SetCell(12, 10, 0x31);   // another byte: pushed
    StandOnRow(362.0f, 10);
    Player.vx = 6.0f;
    Collide(12, 9);
    EXPECT_EQ(stage.playerX, 359.0f);

    qt::FixtureMap corner;
    corner.Set(399, 19, 'b');
    UseMap(corner);
    Place(12750.0f, 608.0f, kPlayerAir);
    Player.vx = 6.0f;
    Collide(399, 19);
    EXPECT_EQ(stage.playerX, 12743.0f);
    EXPECT_EQ(Player.vx, 0.0f);
}

TEST_F(CollisionTest, RunningOntoAHalfStepInFrames) {
    qt::FixtureMap map = Ground();
    map.Set(14, 9, 'a');
    UseMap(map);
    StandOnRow(300.0f, 10);
    input.rightHeld = 1;
    bool lifted = false;
    for (int frame = 0; frame < 50; ++frame) {
        Frame();
        ASSERT_NE(Player.vx, 0.0f) << frame;
        if (stage.playerY == 272.0f) lifted = true;
        ASSERT_GE(stage.playerY, 272.0f);
    }
    EXPECT_TRUE(lifted);
    EXPECT_GT(stage.playerX, 14 * 32 + 40.0f);
    EXPECT_EQ(stage.playerY, 288.0f);   // back on the ground past the step
}

// From a full cell onto half steps whose top lies 16 px lower: a short drop,
// then the snap.
TEST_F(CollisionTest, StepDownOntoHalfSteps) {
    qt::FixtureMap map;
    map.Fill(0, 11, 10, 'H').Fill(12, 30, 10, 'a');
    UseMap(map);
    StandOnRow(330.0f, 10);
    input.rightHeld = 1;
    float lowest = 0.0f;
    for (int frame = 0; frame < 30; ++frame) {
        Frame();
        lowest = std::max(lowest, stage.playerY);
    }
    EXPECT_GT(stage.playerX, 13 * 32.0f);
    EXPECT_EQ(stage.playerY, 304.0f);
    EXPECT_EQ(lowest, 304.0f);
    EXPECT_EQ(Player.state, kPlayerGround);
}

struct FloorCase {
    char cell;
    bool snap;   // standing on it (ground snap) or falling into it (landing)
    float vx;
    float xAfter, vxAfter;
    int vyAfter, stateAfter;
    std::uint8_t groundAfter;
    char cellAfter;
    int sound;   // slot expected once, -1 none
};

class FloorTest : public CollisionTest, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(FloorTest, FloorEffects) {
    const FloorCase& c = GetParam();
    qt::FixtureMap map;
    map.Set(10, 10, c.cell);
    UseMap(map);
    if (c.snap) {
        StandOnRow(330.0f, 10);
    } else {
        Place(330.0f, 292.0f, kPlayerAir);
        Player.vy = 10;
    }
    Player.vx = c.vx;
    Collide(10, 10);
    EXPECT_EQ(stage.playerY, 288.0f);
    EXPECT_EQ(stage.playerX, c.xAfter);
    EXPECT_EQ(Player.vx, c.vxAfter);
    EXPECT_EQ(Player.vy, c.vyAfter);
    EXPECT_EQ(Player.state, c.stateAfter);
    EXPECT_EQ(stage.onGround, c.groundAfter);
    EXPECT_EQ(Cell(10, 10), c.cellAfter);
    for (int slot : {kSoundSpring, kSoundDash, kSoundBreak}) {
        EXPECT_EQ(Plays(slot), slot == c.sound ? 1 : 0) << slot;
    }
    const bool particle = c.sound == kSoundSpring || c.sound == kSoundDash;
    EXPECT_EQ(LiveParticles(), particle ? 1 : 0);
    if (particle) {
        EXPECT_EQ(stage.particlePos[0].x, c.cell == 'D' || c.cell == 'E' ? 320.0f : stage.playerX);
        EXPECT_EQ(stage.particlePos[0].y, 288.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FloorTest,
    ::testing::Values(FloorCase{'D', true, 2.0f, 320.0f, 2.0f, -25, kPlayerSpin, 0, 'D', kSoundSpring},
                      FloorCase{'D', false, 2.0f, 320.0f, 2.0f, -25, kPlayerSpin, 0, 'D', kSoundSpring},
                      FloorCase{'E', true, 0.0f, 320.0f, 0.0f, -40, kPlayerSpin, 0, 'E', kSoundSpring},
                      FloorCase{'E', false, 0.0f, 320.0f, 0.0f, -40, kPlayerSpin, 0, 'E', kSoundSpring},
                      FloorCase{'>', true, -3.0f, 330.0f, 25.0f, 0, kPlayerGround, 1, '>', kSoundDash},
                      FloorCase{'>', false, 0.0f, 330.0f, 25.0f, 0, kPlayerGround, 1, '>', kSoundDash},
                      FloorCase{'<', true, 3.0f, 330.0f, -25.0f, 0, kPlayerGround, 1, '<', kSoundDash},
                      FloorCase{'h', true, 3.0f, 330.0f, 3.25f, 0, kPlayerGround, 1, 'h', -1},
                      FloorCase{'h', true, -3.0f, 330.0f, -3.25f, 0, kPlayerGround, 1, 'h', -1},
                      FloorCase{'h', true, 0.0f, 330.0f, 0.0f, 0, kPlayerGround, 1, 'h', -1},
                      // landing: no speed-up
                      FloorCase{'h', false, 3.0f, 330.0f, 3.0f, 0, kPlayerGround, 1, 'h', -1},
                      // pressed by the snap, not by the landing
                      FloorCase{'B', true, 0.0f, 330.0f, 0.0f, 0, kPlayerGround, 1, 'C', -1},
                      FloorCase{'B', false, 0.0f, 330.0f, 0.0f, 0, kPlayerGround, 1, 'B', -1},
                      FloorCase{'H', true, 1.0f, 330.0f, 1.0f, 0, kPlayerGround, 1, 'H', -1}));

TEST_F(CollisionTest, ABoostFloorActsInEveryFrame) {
    qt::FixtureMap map;
    map.Fill(0, 399, 10, '>');
    UseMap(map);
    StandOnRow(320.0f, 10);
    for (int frame = 0; frame < 5; ++frame) {
        const int sounds = Plays(kSoundDash);
        const int particles = LiveParticles();
        Frame();
        EXPECT_GT(Plays(kSoundDash), sounds);
        EXPECT_GT(LiveParticles(), particles);
        EXPECT_EQ(Player.vx, 25.0f);
    }
    // Friction and the over-speed loss, then 25 again.
    EXPECT_EQ(stage.playerX, 320.0f + 4 * 24.0f);
}

TEST_F(CollisionTest, ASnapNeedsTheGroundFlagAndASlowFall) {
    struct Case {
        std::uint8_t grounded;
        int vy;
        float yAfter;
    };
    const Case cases[] = {{1, 3, 288.0f}, {1, 4, 280.0f}, {0, 0, 280.0f}};
    qt::FixtureMap map;
    map.Set(10, 10, 'H');
    UseMap(map);
    for (const Case& c : cases) {
        Place(320.0f, 280.0f, kPlayerAir, c.grounded);
        Player.vy = c.vy;
        Collide(10, 10);
        EXPECT_EQ(stage.playerY, c.yAfter) << int(c.grounded) << " " << c.vy;
    }
}

// A crumble block: 'B', pressed to 'C' by the first snap after the landing,
// broken to 'F' in the first frame the player has left it, then passable.
TEST_F(CollisionTest, TheLifeOfACrumbleBlock) {
    qt::FixtureMap map;
    map.Set(10, 10, 'B');
    UseMap(map);
    Place(320.0f, 240.0f, kPlayerAir);
    int frame = 0;
    while (Player.state != kPlayerGround && frame < 60) {
        Frame();
        ++frame;
    }
    ASSERT_EQ(Player.state, kPlayerGround);
    // The landing frame already presses it: the visit collides a crumble
    // block a second time, and that second call is a ground snap.
    EXPECT_EQ(Cell(10, 10), 'C');
    Frame();
    EXPECT_EQ(Cell(10, 10), 'C');
    for (int i = 0; i < 10; ++i) {
        Frame();
        ASSERT_EQ(Cell(10, 10), 'C');
        ASSERT_EQ(stage.playerY, 288.0f);
    }
    EXPECT_EQ(Plays(kSoundBreak), 0);
    input.jumpHeld = 1;
    Frame();   // the jump leaves the grown box at once
    input.jumpHeld = 0;
    EXPECT_EQ(Cell(10, 10), 'F');
    EXPECT_EQ(Plays(kSoundBreak), 1);
    EXPECT_EQ(grid.solidCell[CellIndex(10, 10)], 1);   // flags follow on the next frame
    Frame();
    EXPECT_EQ(grid.solidCell[CellIndex(10, 10)], 0);
    Frames(30);
    EXPECT_GT(stage.playerY, 320.0f);   // fell through
    EXPECT_EQ(Plays(kSoundBreak), 1);
}

TEST_F(CollisionTest, APressedBlockWaitsForThePlayerToLeave) {
    struct Case {
        float x;
        int warp;
        char after;
    };
    const Case cases[] = {
        {344.0f, 0, 'C'},   // still inside the box grown by a pixel
        {345.0f, 0, 'F'}, {296.0f, 0, 'C'}, {295.0f, 0, 'F'}, {400.0f, 1, 'C'},   // a warp under way
        {400.0f, 2, 'C'},
    };
    for (const Case& c : cases) {
        qt::FixtureMap map;
        map.Set(10, 10, 'C');
        UseMap(map);
        StandOnRow(c.x, 10);
        stage.warpPhase = c.warp;
        Crumble(10, 10);
        EXPECT_EQ(Cell(10, 10), c.after) << c.x << " " << c.warp;
        stage.warpPhase = kWarpNone;
    }
}

TEST_F(CollisionTest, ADashBreaksTheBlocksAroundThePlayer) {
    qt::FixtureMap map;
    for (int c = 9; c <= 12; ++c)
        for (int r = 8; r <= 12; ++r) map.Set(c, r, 'B');
    UseMap(map);
    Place(320.0f, 320.0f, kPlayerDash);
    Player.vx = 20.0f;
    Collide(10, 10);
    for (int c = 9; c <= 11; ++c)
        for (int r = 9; r <= 11; ++r) EXPECT_EQ(Cell(c, r), 'F') << c << "," << r;
    EXPECT_EQ(Cell(12, 10), 'B');
    EXPECT_EQ(Cell(10, 8), 'B');
    EXPECT_EQ(Cell(10, 12), 'B');
    EXPECT_EQ(Plays(kSoundBreak), 9);
    EXPECT_EQ(Player.state, kPlayerDash);
    EXPECT_EQ(stage.playerX, 320.0f);
    EXPECT_EQ(Player.vx, 20.0f);

    // Only the box extended upward reached: broken, but silently.
    UseMap(map);
    KitClearAudioEvents();
    Place(320.0f, 280.0f, kPlayerDash);
    Collide(10, 10);
    EXPECT_EQ(Cell(10, 10), 'F');
    EXPECT_EQ(Cell(10, 8), 'F');
    EXPECT_EQ(Plays(kSoundBreak), 0);
}

// At the grid's corners positions off the grid change nothing; a row off the
// grid is never taken as a row of the next or the previous column.
TEST_F(CollisionTest, ADashBreakAtTheCorners) {
    struct Case {
        float x, y;
        int column, row;
        std::vector<std::pair<int, int>> broken;
        std::vector<std::pair<int, int>> kept;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 19}, {1, 19}, {399, 19}, {2, 0}}},
        {12768.0f,
         608.0f,
         399,
         19,
         {{398, 18}, {399, 19}, {398, 19}, {399, 18}},
         {{399, 0}, {398, 0}, {0, 0}, {397, 19}}},
        {0.0f, 608.0f, 0, 19, {{0, 19}, {1, 18}}, {{1, 0}, {0, 0}, {2, 19}}},
        {12768.0f, 0.0f, 399, 0, {{399, 0}, {398, 1}}, {{398, 19}, {399, 19}, {397, 0}}},
    };
    for (const Case& c : cases) {
        qt::FixtureMap map;
        for (const auto& [col, row] : c.broken) map.Set(col, row, 'B');
        for (const auto& [col, row] : c.kept) map.Set(col, row, 'B');
        UseMap(map);
        KitClearAudioEvents();
        Place(c.x, c.y, kPlayerDash);
        Collide(c.column, c.row);
        for (const auto& [col, row] : c.broken) EXPECT_EQ(Cell(col, row), 'F') << col << "," << row;
        for (const auto& [col, row] : c.kept) EXPECT_EQ(Cell(col, row), 'B') << col << "," << row;
        EXPECT_EQ(Plays(kSoundBreak), 9);
    }
}

TEST_F(CollisionTest, Crush) {
    struct Case {
        int column, row;
        float x, y;
        int state;
        bool crushed;
    };
    const Case cases[] = {
        {10, 10, 320.0f, 315.0f, kPlayerGround, true},   // the centre inside a solid cell
        {10, 10, 320.0f, 315.0f, kPlayerAir, false},     // only a grounded player
        {10, 19, 320.0f, 620.0f, kPlayerGround, true},
        {10, 19, 320.0f, 630.0f, kPlayerGround, false},      // the player's cell is row 20: off the grid
        {399, 10, 12790.0f, 320.0f, kPlayerGround, false},   // column 400: off the grid
        {399, 10, 12768.0f, 320.0f, kPlayerGround, true},
    };
    for (const Case& c : cases) {
        qt::FixtureMap map;
        map.Set(c.column, c.row, 'H');
        map.Set(c.column + (c.column < 399 ? 1 : -1), 0, 'H');   // where a wrapped row 20 lands
        map.Set(0, c.row + 1 < 20 ? c.row + 1 : 0, 'H');
        UseMap(map);
        Place(c.x, c.y, c.state, 1);
        Collide(c.column, c.row);
        EXPECT_EQ(Player.state, c.crushed ? kPlayerOut : c.state) << c.column << "," << c.row << " " << c.y;
        EXPECT_EQ(Player.animFirst, c.crushed ? 7 : 0);
        EXPECT_EQ(Plays(kSoundOut), c.crushed ? 1 : 0);
        KitClearAudioEvents();
    }
}

TEST_F(CollisionTest, NothingMovesDuringAWarp) {
    qt::FixtureMap map;
    map.Set(10, 10, 'D');
    UseMap(map);
    Place(330.0f, 292.0f, kPlayerAir);
    Player.vy = 10;
    stage.warpPhase = kWarpEntering;
    Collide(10, 10);
    EXPECT_EQ(stage.playerY, 292.0f);
    EXPECT_EQ(stage.playerX, 330.0f);
    EXPECT_EQ(Player.vy, 10);
    EXPECT_EQ(Plays(kSoundSpring), 0);
}

}   // namespace
