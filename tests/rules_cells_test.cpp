// The cell visit: launchers, items, checkpoints, vortices, the goal, banana
// peels, traps and one-way platforms, and the order in which cells act.
#include <cstring>

#include "tests/rules_support.h"

namespace {

class CellsTest : public rules::RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        ReleaseAll();
        stage.readyCountdown = 0;
        game.scene = kScenePlay;
    }

    static void UseCells(std::initializer_list<std::tuple<int, int, char>> cells) {
        qt::FixtureMap map;
        for (const auto& [column, row, cell] : cells) map.Set(column, row, cell);
        UseMap(map);
    }
};

struct LauncherCase {
    char cell;
    int vy;
    float vx;
};

class LauncherTest : public CellsTest, public ::testing::WithParamInterface<LauncherCase> {};

TEST_P(LauncherTest, ThrowsThePlayerFromItsCentre) {
    const LauncherCase& c = GetParam();
    UseCells({{10, 10, c.cell}});
    Place(330.0f, 335.0f, kPlayerAir, 1);
    Player.vx = 4.0f;
    Player.vy = 7;
    RunCellInteractions();
    EXPECT_EQ(Player.state, kPlayerLaunched);
    EXPECT_EQ(stage.onGround, 0);
    EXPECT_EQ(Player.stateTimer, 0);
    EXPECT_EQ(stage.playerX, 320.0f);
    EXPECT_EQ(stage.playerY, 320.0f);
    EXPECT_EQ(Player.vy, c.vy);
    EXPECT_EQ(Player.vx, c.vx);
    EXPECT_EQ(Plays(kSoundShot), 1);
    ASSERT_EQ(LiveParticles(), 1);
    EXPECT_EQ(stage.particlePos[0].x, 320.0f);
    EXPECT_EQ(stage.particlePos[0].y, 320.0f);
}

INSTANTIATE_TEST_SUITE_P(Digits, LauncherTest,
                         ::testing::Values(LauncherCase{'1', 18, -12.0f}, LauncherCase{'2', 21, 0.0f},
                                           LauncherCase{'3', 18, 12.0f}, LauncherCase{'4', 0, -15.0f},
                                           LauncherCase{'5', 0, 0.0f}, LauncherCase{'6', 0, 15.0f},
                                           LauncherCase{'7', -18, -12.0f}, LauncherCase{'8', -21, 0.0f},
                                           LauncherCase{'9', -18, 12.0f}));

TEST_F(CellsTest, ALauncherNeedsTheStateTimerAtFive) {
    UseCells({{10, 10, '8'}});
    for (int timer : {4, 5}) {
        Place(330.0f, 335.0f, kPlayerAir);
        Player.stateTimer = timer;
        RunCellInteractions();
        EXPECT_EQ(Player.state, timer >= 5 ? 4 : 1) << timer;
    }
    Place(320.0f + 25.0f, 320.0f, kPlayerAir);   // touching edges do not count
    RunCellInteractions();
    EXPECT_EQ(Player.state, kPlayerAir);
}

// '5' gives no speed: the player stays on its centre and is thrown again
// every fifth frame.
TEST_F(CellsTest, LauncherFiveHoldsThePlayer) {
    UseCells({{10, 10, '5'}});
    Place(325.0f, 318.0f, kPlayerAir);
    std::vector<int> fired;
    for (int frame = 1; frame <= 20; ++frame) {
        const int before = Plays(kSoundShot);
        Frame();
        if (Plays(kSoundShot) > before) fired.push_back(frame);
        ASSERT_EQ(Player.state, kPlayerLaunched) << frame;
        ASSERT_EQ(stage.playerX, 320.0f) << frame;
        ASSERT_EQ(stage.playerY, 320.0f) << frame;
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 6, 11, 16}));
    EXPECT_EQ(LiveParticles(), 4);
}

// Rows first, each from the left: the launcher of the upper row acts, and
// the other no longer touches the player it moved.
TEST_F(CellsTest, TwoLaunchersInOneFrame) {
    UseCells({{11, 5, '6'}, {10, 6, '2'}});
    Place(336.0f, 176.0f, kPlayerAir);
    RunCellInteractions();
    EXPECT_EQ(stage.playerX, 352.0f);
    EXPECT_EQ(stage.playerY, 160.0f);
    EXPECT_EQ(Player.vx, 15.0f);
    EXPECT_EQ(Player.vy, 0);
    EXPECT_EQ(Plays(kSoundShot), 1);
}

TEST_F(CellsTest, TimeBonus) {
    UseCells({{10, 10, 'f'}});
    stage.timeLeft = 1000;
    Place(320.0f + 24.5f, 340.0f, kPlayerAir);
    RunCellInteractions();
    EXPECT_EQ(stage.timeLeft, 1300);
    EXPECT_EQ(Cell(10, 10), '.');
    EXPECT_EQ(stage.bonusPopupTimer, 1);
    EXPECT_EQ(stage.bonusPopupX, 320.0f);
    EXPECT_EQ(stage.bonusPopupY, 290.0f);
    EXPECT_EQ(Plays(kSoundEnter), 1);
    RunCellInteractions();
    EXPECT_EQ(stage.timeLeft, 1300);
}

// Items with the small box: touched within 18 px across and 26 px down.
TEST_F(CellsTest, SmallBoxItems) {
    struct Case {
        char cell;
        float dx, dy;
        bool taken;
    };
    const Case cases[] = {
        {'c', 17.5f, 0.0f, true},  {'c', 18.0f, 0.0f, false},  {'c', 0.0f, -25.5f, true},
        {'c', 0.0f, 26.0f, false}, {'d', -17.5f, 0.0f, true},  {'d', -18.0f, 0.0f, false},
        {'Z', 17.0f, 25.0f, true}, {'Z', 18.0f, 25.0f, false},
    };
    for (const Case& c : cases) {
        UseCells({{10, 10, c.cell}});
        game.scene = kScenePlay;
        stage.stars = 0;
        Place(320.0f + c.dx, 320.0f + c.dy, kPlayerAir);
        RunCellInteractions();
        const bool taken = c.cell == 'Z' ? game.scene == kSceneGoal : Cell(10, 10) == '.';
        EXPECT_EQ(taken, c.taken) << c.cell << " " << c.dx << " " << c.dy;
    }
}

TEST_F(CellsTest, StarAndGoal) {
    UseCells({{10, 10, 'c'}});
    stage.stars = 4;
    Place(320.0f, 320.0f, kPlayerAir);
    RunCellInteractions();
    EXPECT_EQ(stage.stars, 5);
    EXPECT_EQ(Plays(kSoundCoin), 1);

    UseCells({{10, 10, 'Z'}});
    Place(320.0f, 320.0f, kPlayerAir);
    Player.vx = 3.0f;
    RunCellInteractions();
    EXPECT_EQ(game.scene, kSceneGoal);
    EXPECT_EQ(Plays(kSoundGoal), 1);
    EXPECT_EQ(Player.state, kPlayerAir);
    EXPECT_EQ(Player.vx, 3.0f);
    EXPECT_EQ(Cell(10, 10), 'Z');
}

// The checkpoint saves the live map as it stands, its own 'd' included.
TEST_F(CellsTest, CheckpointSavesTheStage) {
    UseCells({{10, 10, 'd'}, {30, 10, 'c'}, {40, 10, 'B'}});
    SetCell(40, 10, 'F');   // a block broken before the checkpoint
    SetCell(50, 10, 'c');   // and a star that only the live map has
    stage.stars = 3;
    Place(320.0f, 320.0f, kPlayerAir);
    RunCellInteractions();
    EXPECT_EQ(Cell(10, 10), '.');
    EXPECT_EQ(grid.savedMap[CellIndex(10, 10)], 'd');
    EXPECT_EQ(grid.savedMap[CellIndex(40, 10)], 'F');
    EXPECT_EQ(grid.savedMap[CellIndex(50, 10)], 'c');
    EXPECT_EQ(stage.starsAtCheckpoint, 3);
    EXPECT_EQ(stage.respawnX, 320.0f);
    EXPECT_EQ(stage.respawnY, 320.0f);
    EXPECT_EQ(Plays(kSoundEnter), 1);

    // A star taken afterwards stays in the saved map for the respawn.
    Place(960.0f, 320.0f, kPlayerAir);
    RunCellInteractions();
    EXPECT_EQ(stage.stars, 4);
    EXPECT_EQ(Cell(30, 10), '.');
    EXPECT_EQ(grid.savedMap[CellIndex(30, 10)], 'c');
    EXPECT_EQ(stage.starsAtCheckpoint, 3);
}

TEST_F(CellsTest, VortexCatchesByState) {
    for (char cell : {'X', 'Y'}) {
        for (int state = kPlayerGround; state <= kPlayerDash; ++state) {
            UseCells({{10, 10, cell}});
            KitClearAudioEvents();
            Place(330.0f, 300.0f, state, 1);
            Player.vx = 5.0f;
            Player.vy = 8;
            Player.stateTimer = 9;
            RunCellInteractions();
            const bool caught = state <= kPlayerLaunched;
            EXPECT_EQ(Player.state, caught ? kPlayerVortex : state) << cell << state;
            EXPECT_EQ(stage.playerX, caught ? 320.0f : 330.0f) << cell << state;
            EXPECT_EQ(stage.playerY, caught ? 320.0f : 300.0f) << cell << state;
            EXPECT_EQ(Player.stateTimer, caught ? 0 : 9) << cell << state;
            EXPECT_EQ(stage.onGround, caught ? 0 : 1) << cell << state;
            const bool keeps = !caught || cell == 'Y';
            EXPECT_EQ(Player.vx, keeps ? 5.0f : 0.0f) << cell << state;
            EXPECT_EQ(Player.vy, keeps ? 8 : 0) << cell << state;
            EXPECT_EQ(Plays(kSoundHole), caught ? 1 : 0) << cell << state;
        }
    }
}

// Running into a vortex with Right held: the held arrow does not dash until it
// is released and pressed again in the window; the dash then covers 465 px.
TEST_F(CellsTest, AVortexInPlay) {
    qt::FixtureMap map;
    map.Fill(0, 399, 10, 'H').Set(20, 9, 'X');
    UseMap(map);
    StandOnRow(500.0f, 10);
    input.rightHeld = 1;
    int frame = 0;
    while (Player.state != kPlayerVortex && frame < 100) {
        Frame();
        ++frame;
    }
    ASSERT_EQ(Player.state, kPlayerVortex);
    EXPECT_EQ(stage.playerX, 640.0f);
    EXPECT_EQ(stage.playerY, 288.0f);
    Frames(40);
    EXPECT_EQ(Player.state, kPlayerVortex);
    EXPECT_EQ(stage.playerX, 640.0f);
    input.rightHeld = 0;
    Frame();
    EXPECT_EQ(Player.state, kPlayerVortex);
    input.rightHeld = 1;
    Frame();
    EXPECT_EQ(Player.state, kPlayerDash);
    EXPECT_EQ(stage.playerX, 669.5f);
    input.rightHeld = 0;
    Frames(36);
    EXPECT_EQ(Player.state, kPlayerSpin);
    EXPECT_EQ(stage.playerX, 640.0f + 465.0f);
}

TEST_F(CellsTest, BananaPeelKick) {
    struct Case {
        float x;
        float vxAfter;
        float peelX;
    };
    const Case cases[] = {
        {305.0f, -1.0f, 321.0f},   // from the left: the player slides left, the peel right
        {335.0f, 1.0f, 319.0f},
        {320.0f, 4.0f, 321.0f},   // level: the speed stays, the peel drifts right
    };
    for (const Case& c : cases) {
        UseCells({{10, 10, 'e'}});
        KitClearAudioEvents();
        Place(c.x, 320.0f, kPlayerGround, 1);
        Player.vx = 4.0f;
        RunCellInteractions();
        const CellObject& peel = grid.cellObject[CellIndex(10, 10)];
        EXPECT_EQ(Cell(10, 10), '.');
        EXPECT_EQ(Player.state, kPlayerTumble);
        EXPECT_EQ(Player.vy, -20);
        EXPECT_EQ(stage.onGround, 0);
        EXPECT_EQ(Player.vx, c.vxAfter) << c.x;
        EXPECT_EQ(Plays(kSoundBanana), 1);
        EXPECT_EQ(peel.active, 1);
        EXPECT_EQ(peel.flying, 1);
        EXPECT_EQ(peel.vy, -9);
        EXPECT_EQ(peel.y, 311.0f);
        EXPECT_EQ(peel.x, c.peelX) << c.x;
        EXPECT_EQ(peel.angle, (0.0f + 3.1415925f) + 3.0f);
    }
}

TEST_F(CellsTest, AnUntouchedPeelLiesStillAtItsCell) {
    UseCells({{10, 10, 'e'}});
    Place(2000.0f, 320.0f, kPlayerAir);
    RunCellInteractions();
    RunCellInteractions();
    const CellObject& peel = grid.cellObject[CellIndex(10, 10)];
    EXPECT_EQ(peel.active, 1);
    EXPECT_EQ(peel.flying, 0);
    EXPECT_EQ(peel.x, 320.0f);
    EXPECT_EQ(peel.y, 320.0f);
}

TEST_F(CellsTest, AKickedPeelFalls186PixelsIn31Steps) {
    UseCells({{10, 10, 'e'}});
    Place(305.0f, 320.0f, kPlayerAir);
    RunCellInteractions();
    stage.playerX = 3000.0f;
    const CellObject& peel = grid.cellObject[CellIndex(10, 10)];
    for (int step = 2; step <= 30; ++step) RunCellInteractions();
    EXPECT_EQ(peel.active, 1);
    EXPECT_EQ(peel.y, 320.0f + 165.0f);
    RunCellInteractions();
    EXPECT_EQ(peel.active, 0);
    EXPECT_EQ(peel.vy, 21);
    EXPECT_EQ(peel.y, 320.0f + 186.0f);
    EXPECT_EQ(peel.x, 320.0f - 29.0f);   // one step away from the player, then towards x
    const float y = peel.y;
    RunCellInteractions();
    EXPECT_EQ(peel.y, y);
    EXPECT_EQ(Plays(kSoundBanana), 1);
}

TEST_F(CellsTest, AFlyingPeelStillTouchingKicksAgain) {
    UseCells({{10, 10, 'e'}});
    Place(305.0f, 320.0f, kPlayerAir);
    RunCellInteractions();
    Player.vy = 5;
    Player.vx = 0.0f;
    RunCellInteractions();
    const CellObject& peel = grid.cellObject[CellIndex(10, 10)];
    EXPECT_EQ(Player.vy, -20);
    EXPECT_EQ(Player.vx, -1.0f);
    EXPECT_EQ(peel.vy, -9);
    EXPECT_EQ(peel.y, 302.0f);
    EXPECT_EQ(Plays(kSoundBanana), 2);
}

TEST_F(CellsTest, ARestoredPeelCellArmsItsPeelAgain) {
    UseCells({{10, 10, 'e'}});
    Place(305.0f, 320.0f, kPlayerAir);
    RunCellInteractions();
    stage.playerX = 3000.0f;
    SetCell(10, 10, 'e');
    RunCellInteractions();
    const CellObject& peel = grid.cellObject[CellIndex(10, 10)];
    EXPECT_EQ(peel.flying, 0);
    EXPECT_EQ(peel.y, 320.0f);
}

TEST_F(CellsTest, TrapPutsThePlayerOut) {
    UseCells({{10, 10, 'g'}});
    Place(335.0f, 300.0f, kPlayerGround, 1);
    RunCellInteractions();
    EXPECT_EQ(Player.state, kPlayerOut);
    EXPECT_EQ(Player.vy, -15);
    EXPECT_EQ(Player.animFirst, 7);
    EXPECT_EQ(Player.animCount, 1);
    EXPECT_EQ(Player.animFps, 1);
    EXPECT_EQ(Plays(kSoundOut), 1);
}

// The goal does not end the visit; a trap does, for every later cell and for
// every cell of the frames after it.
TEST_F(CellsTest, VisitOrderAroundGoalAndTrap) {
    UseCells({{10, 10, 'Z'}, {11, 11, 'g'}, {12, 11, 'c'}, {10, 12, 'e'}});
    Place(336.0f, 336.0f, kPlayerAir);
    RunCellInteractions();
    EXPECT_EQ(game.scene, kSceneGoal);
    EXPECT_EQ(Player.state, kPlayerOut);
    EXPECT_EQ(Plays(kSoundOut), 1);
    EXPECT_EQ(Cell(12, 11), 'c');
    EXPECT_EQ(grid.cellObject[CellIndex(10, 12)].active, 0);   // never armed this frame

    UseCells({{10, 10, 'g'}, {11, 10, 'c'}, {5, 15, 'e'}});
    KitClearAudioEvents();
    Place(336.0f, 320.0f, kPlayerAir);
    grid.cellObject[CellIndex(5, 15)] = CellObject{1, 160.0f, 480.0f, -5, 1, 0.0f};
    RunCellInteractions();
    EXPECT_EQ(Player.state, kPlayerOut);
    EXPECT_EQ(Cell(11, 10), 'c');
    EXPECT_EQ(grid.cellObject[CellIndex(5, 15)].y, 480.0f);   // a peel later in order stands still
    RunCellInteractions();
    EXPECT_EQ(grid.cellObject[CellIndex(5, 15)].y, 480.0f);
    EXPECT_EQ(Plays(kSoundOut), 1);

    // The same without the trap: the star is taken.
    UseCells({{11, 10, 'c'}});
    Place(336.0f, 320.0f, kPlayerAir);
    RunCellInteractions();
    EXPECT_EQ(Cell(11, 10), '.');
}

TEST_F(CellsTest, OneWayPlatform) {
    struct Case {
        float x, y;
        int vy;
        std::uint8_t down;
        int warp;
        int stateAfter;
        float yAfter;
    };
    // A platform at (320, 320): top edge 304, middle line 320.
    const Case cases[] = {
        {320.0f, 300.0f, 4, 0, 0, kPlayerGround, 288.0f},   // coming down: carried, vy kept
        {320.0f, 300.0f, 0, 0, 0, kPlayerGround, 288.0f},
        {320.0f, 300.0f, -4, 0, 0, kPlayerAir, 300.0f},   // rising: passes up
        {320.0f, 304.0f, 4, 0, 0, kPlayerAir, 304.0f},    // feet on the middle line: passes down
        {320.0f, 288.0f, 4, 0, 0, kPlayerAir, 288.0f},    // feet on the top edge: no touch
        {320.0f, 300.0f, 4, 1, 0, kPlayerAir, 304.0f},    // Down: landed and dropped at once
        {320.0f, 300.0f, 4, 0, 1, kPlayerAir, 300.0f},    // no carrying during a warp
        {342.0f, 300.0f, 4, 0, 0, kPlayerGround, 288.0f},
        {343.0f, 300.0f, 4, 0, 0, kPlayerAir, 300.0f},   // 15 px across, not 16
    };
    UseCells({{10, 10, 'G'}});
    for (const Case& c : cases) {
        Place(c.x, c.y, kPlayerAir);
        Player.vy = c.vy;
        input.downHeld = c.down;
        stage.warpPhase = c.warp;
        stage.warpTimer = c.warp != 0 ? -10 : 0;
        RunCellInteractions();
        EXPECT_EQ(Player.state, c.stateAfter) << c.x << " " << c.y << " " << c.vy;
        EXPECT_EQ(stage.playerY, c.yAfter) << c.x << " " << c.y << " " << c.vy;
        EXPECT_EQ(Player.vy, c.vy);
        EXPECT_EQ(stage.onGround, c.stateAfter == kPlayerGround ? 1 : 0);
        CancelWarp();
    }
}

// Standing on 'G' is a cycle: the standing check lifts the player off, it
// sinks a pixel in three frames and the platform lands it again.
TEST_F(CellsTest, StandingOnAOneWayPlatform) {
    UseCells({{10, 10, 'G'}});
    Place(320.0f, 200.0f, kPlayerAir);
    Frames(40);
    std::string states;
    for (int frame = 0; frame < 12; ++frame) {
        Frame();
        states += static_cast<char>('0' + Player.state);
        EXPECT_EQ(stage.playerY, 288.0f) << frame;
        EXPECT_EQ(stage.onGround, 1) << frame;
        EXPECT_NE(Player.animFirst, 5) << frame;
    }
    EXPECT_NE(states.find("01110111"), std::string::npos) << states;
}

TEST_F(CellsTest, AnOutPlayerMeetsNoCell) {
    UseCells({{10, 10, 'c'}, {11, 10, 'f'}});
    Place(336.0f, 320.0f, kPlayerOut);
    RunCellInteractions();
    EXPECT_EQ(Cell(10, 10), 'c');
    EXPECT_EQ(Cell(11, 10), 'f');
}

// The visit walks the whole grid in every frame, out player or not, so the
// current cell it leaves behind (shown in the replay trace) is always the
// last one, whatever the map holds.
TEST_F(CellsTest, TheVisitEndsOnTheLastCellOfTheGrid) {
    struct Case {
        int state;
        float x, y;
    };
    const Case cases[] = {
        {kPlayerAir, 800.0f, 100.0f},   // nothing touched
        {kPlayerAir, 336.0f, 320.0f},   // put out by the trap half way
        {kPlayerOut, 800.0f, 100.0f},   // out before the visit
    };
    UseCells({{10, 10, 'g'}, {11, 10, 'c'}, {3, 4, 'H'}});
    for (const Case& c : cases) {
        stage.cellColumn = stage.cellRow = 0;
        Place(c.x, c.y, c.state);
        RunCellInteractions();
        EXPECT_EQ(stage.cellColumn, kColumns - 1) << c.state << " " << c.x;
        EXPECT_EQ(stage.cellRow, kRows - 1) << c.state << " " << c.x;
    }
}

}   // namespace
