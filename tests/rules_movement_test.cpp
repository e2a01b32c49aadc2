// The player's own motion: running, friction, jumps, the timed states, the
// vortex and its dash. Direct calls of UpdatePlayer on an empty stage.
#include <cmath>
#include <vector>

#include "tests/rules_support.h"

namespace {

// Each movement test starts with every key released, no ready countdown (so running and jumping
// are allowed) and the camera at the origin.
class MovementTest : public rules::RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        ReleaseAll();
        stage.readyCountdown = 0;
        stage.cameraX = 0.0f;
        stage.cameraY = 0.0f;
    }
};

// Speed grows by 0.5 per call and reaches the cap of 6 on call 12, when animFps changes from 6 to
// 10. Standing on row 15 puts the player at y = 14*32 = 448.
TEST_F(MovementTest, RunningFromRestReachesSixInTwelveFrames) {
    StandOnRow(1000.0f, 15);
    input.rightHeld = 1;
    for (int call = 1; call <= 14; ++call) {
        UpdatePlayer();
        const float expected = std::min(0.5f * call, 6.0f);
        EXPECT_EQ(Player.vx, expected) << call;
        EXPECT_EQ(Player.animFirst, 1);
        EXPECT_EQ(Player.animCount, 4);
        EXPECT_EQ(Player.animFps, call < 12 ? 6 : 10) << call;
    }
    EXPECT_EQ(Player.state, kPlayerGround);
    EXPECT_EQ(Player.stateTimer, 20);
    EXPECT_EQ(stage.playerY, 448.0f);
}

// Friction takes 0.5 per call, from 6 down to 1.0 after ten calls. The eleventh call takes the
// remaining 1.0 straight to zero, and the still picture (frame 0 at 1 fps) returns.
TEST_F(MovementTest, FrictionStopsARunnerInElevenFrames) {
    StandOnRow(1000.0f, 15);
    Player.vx = 6.0f;
    for (int call = 1; call <= 10; ++call) {
        UpdatePlayer();
        EXPECT_EQ(Player.vx, 6.0f - 0.5f * call) << call;
        EXPECT_EQ(Player.animFirst, 1) << call;
    }
    UpdatePlayer();
    EXPECT_EQ(Player.vx, 0.0f);
    EXPECT_EQ(Player.animFirst, 0);
    EXPECT_EQ(Player.animFps, 1);
}

// At 7 with right held, the speed ends at 6.5: it is not clamped to the cap of 6. Both keys held
// change nothing at any speed. A tumbling player at 3 keeps the speed, while one at 9 loses 0.5.
TEST_F(MovementTest, RunControlTable) {
    struct Case {
        int state;
        std::uint8_t left, right;
        float vxBefore;
        float vxAfter;
        std::uint8_t facingAfter;
    };
    const Case cases[] = {
        {kPlayerGround, 1, 1, 0.0f, 0.0f, 0},   // both keys at rest: no change, no friction
        {kPlayerGround, 1, 1, 3.0f, 3.0f, 0},
        {kPlayerGround, 1, 1, 6.0f, 6.0f, 0},
        {kPlayerGround, 1, 0, 1.0f, 0.5f, 0},   // still moving right: faces right
        {kPlayerGround, 1, 0, 0.0f, -0.5f, 1},
        {kPlayerAir, 1, 0, 0.0f, -0.5f, 0},   // turning happens on the ground only
        {kPlayerSpin, 0, 1, 2.0f, 2.5f, 0},
        {kPlayerGround, 0, 0, 25.0f, 24.0f, 0},   // friction and the over-speed loss
        {kPlayerGround, 0, 0, -0.5f, 0.0f, 0},
        {kPlayerTumble, 0, 0, 3.0f, 3.0f, 0},     // no control while tumbling
        {kPlayerTumble, 0, 0, 9.0f, 8.5f, 0},     // only the over-speed loss
        {kPlayerGround, 1, 0, -6.0f, -6.0f, 1},   // at the cap
        {kPlayerGround, 0, 1, 7.0f, 6.5f, 0},
    };
    for (const Case& c : cases) {
        StandOnRow(1000.0f, 15);
        Player.state = c.state;
        Player.vy = -10;   // airborne states rise: no landing matters here
        if (c.state == kPlayerGround) Player.vy = 0;
        Player.vx = c.vxBefore;
        input.leftHeld = c.left;
        input.rightHeld = c.right;
        UpdatePlayer();
        EXPECT_EQ(Player.vx, c.vxAfter) << c.state << " " << c.vxBefore;
        EXPECT_EQ(Player.facingLeft, c.facingAfter) << c.state << " " << c.vxBefore;
    }
}

// Rise of a jump from the ground: total and per-call, held or released.
float JumpRise(bool held) {
    const float start = stage.playerY;
    input.jumpHeld = 1;
    UpdatePlayer();
    if (!held) input.jumpHeld = 0;
    float top = stage.playerY;
    while (Player.vy < 0) {
        UpdatePlayer();
        top = std::min(top, stage.playerY);
    }
    return start - top;
}

// The player stands on row 13 at y = 384, and the jump call moves 10 pixels to 374 with vy -19. A
// held jump rises 100 pixels and a jump released after its first call rises 55. jumpLatch stays
// set while the key is held and is cleared once it is released.
TEST_F(MovementTest, AHeldJumpRisesOneHundredPixels) {
    StandOnRow(1000.0f, 13);
    input.jumpHeld = 1;
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerAir);
    EXPECT_EQ(stage.playerY, 374.0f);   // 10 px in the jump call
    EXPECT_EQ(Player.vy, -19);
    EXPECT_EQ(stage.onGround, 0);
    EXPECT_EQ(input.jumpLatch, 1);
    EXPECT_EQ(Plays(kSoundJump), 1);
    EXPECT_EQ(Player.animFirst, 5);

    StandOnRow(1000.0f, 13);
    EXPECT_EQ(JumpRise(true), 100.0f);
    EXPECT_EQ(input.jumpLatch, 1);
    StandOnRow(1000.0f, 13);
    EXPECT_EQ(JumpRise(false), 55.0f);
    EXPECT_EQ(input.jumpLatch, 0);
}

// While the countdown runs, keys start neither a run nor a jump. An airborne player moves by half
// of vy, so vy 6 gives 3 pixels, and vy then grows by 1.
TEST_F(MovementTest, NoRunAndNoJumpBeforeGo) {
    StandOnRow(1000.0f, 13);
    stage.readyCountdown = 1;
    input.jumpHeld = 1;
    input.rightHeld = 1;
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerGround);
    EXPECT_EQ(Player.vx, 0.0f);
    EXPECT_EQ(Plays(kSoundJump), 0);

    Place(1000.0f, 100.0f, kPlayerAir);
    Player.vy = 6;
    UpdatePlayer();
    EXPECT_EQ(stage.playerY, 103.0f);   // an airborne player still falls
    EXPECT_EQ(Player.vy, 7);
}

// After 40 calls from rest, vy stops at 24, and a call moves half of it, 12 pixels.
TEST_F(MovementTest, FallingIsCappedAtTwelvePixels) {
    Place(1000.0f, 0.0f, kPlayerAir);
    for (int i = 0; i < 40; ++i) UpdatePlayer();
    EXPECT_EQ(Player.vy, 24);
    const float before = stage.playerY;
    UpdatePlayer();
    EXPECT_EQ(stage.playerY - before, 12.0f);
    EXPECT_EQ(Player.animFirst, 5);   // a fall shows the jump picture
}

// In the air, vx first loses 0.5 and x then moves: 20 - 5.5 = 14.5. The bound 16 is checked on the
// next call, which puts x back and zeroes vx without moving. The right bound 12770 works the same
// way.
TEST_F(MovementTest, TheClampActsBeforeTheMove) {
    struct Case {
        float x, vx;
        float xAfter, vxAfter;
    };
    const Case cases[] = {
        {20.0f, -6.0f, 14.5f, -5.5f},   // below 16 for a frame...
        {14.5f, -5.5f, 16.0f, 0.0f},    // ...then put back
        {12765.0f, 6.0f, 12770.5f, 5.5f}, {12770.5f, 5.5f, 12770.0f, 0.0f}, {17.0f, -2.0f, 15.5f, -1.5f},
    };
    for (const Case& c : cases) {
        Place(c.x, 300.0f, kPlayerAir);
        Player.vy = -10;
        Player.vx = c.vx;
        UpdatePlayer();
        EXPECT_EQ(stage.playerX, c.xAfter) << c.x;
        EXPECT_EQ(Player.vx, c.vxAfter) << c.x;
    }
}

// Above the top of the stage, ground and vortex turn into air, while air and spin keep their
// state. onGround is 0 for all four.
TEST_F(MovementTest, AboveTheTopOfTheStage) {
    for (int state : {kPlayerGround, kPlayerAir, kPlayerSpin, kPlayerVortex}) {
        Place(1000.0f, -20.0f, state, 1);
        Player.stateTimer = 0;
        UpdatePlayer();
        const bool lifted = state == kPlayerGround || state == kPlayerVortex;
        EXPECT_EQ(Player.state, lifted ? kPlayerAir : state) << state;
        EXPECT_EQ(stage.onGround, 0) << state;
    }
}

// A launch from timer 0 keeps vy at -18 for 21 calls and turns to tumble on the 22nd. A hover
// started at timer -30 lasts 30 calls longer, 51, without moving, and then tumbles too. The camera
// step is (1000 - 256) / 5 = 148.8.
TEST_F(MovementTest, LaunchAndHoverLastTwentyOneAndFiftyOneCalls) {
    Place(1000.0f, 300.0f, kPlayerLaunched);
    Player.stateTimer = 0;
    Player.vx = -12.0f;
    Player.vy = -18;
    for (int call = 1; call <= 21; ++call) {
        UpdatePlayer();
        ASSERT_EQ(Player.state, kPlayerLaunched) << call;
        EXPECT_EQ(Player.vy, -18);   // no gravity while launched
    }
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerTumble);

    Place(1000.0f, 300.0f, kPlayerHover);
    Player.stateTimer = -30;
    stage.cameraX = 0.0f;
    UpdatePlayer();
    EXPECT_FLOAT_EQ(stage.cameraX, 148.8f);   // a fifth of the way to x - 256
    for (int call = 2; call <= 51; ++call) {
        UpdatePlayer();
        ASSERT_EQ(Player.state, kPlayerHover) << call;
    }
    EXPECT_EQ(stage.playerY, 300.0f);
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerTumble);
    EXPECT_EQ(Player.animFirst, 6);
}

TEST_F(MovementTest, TumblingEndsWhenTheSpeedIsZero) {
    Place(1000.0f, 100.0f, kPlayerTumble);
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerSpin);
    EXPECT_FLOAT_EQ(Player.spinAngle, 0.4f);

    Place(1000.0f, 100.0f, kPlayerTumble);
    Player.vx = 1.0f;
    Player.facingLeft = 1;
    for (int i = 0; i < 5; ++i) UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerTumble);
    EXPECT_EQ(stage.playerX, 1005.0f);
    EXPECT_FLOAT_EQ(Player.spinAngle, -2.0f);
}

// While a warp is leaving, the player neither moves nor gains gravity, vx is zeroed, and the held
// arrows leave their latches cleared.
TEST_F(MovementTest, AWarpHoldsThePlayerAndItsLatches) {
    Place(1000.0f, 100.0f, kPlayerAir);
    Player.vy = 10;
    stage.warpPhase = kWarpLeaving;
    input.rightHeld = input.upHeld = 1;
    UpdatePlayer();
    EXPECT_EQ(stage.playerY, 100.0f);
    EXPECT_EQ(Player.vy, 10);
    EXPECT_EQ(Player.vx, 0.0f);
    EXPECT_EQ(input.rightLatch, 0);
    EXPECT_EQ(input.upLatch, 0);
}

// ---- The vortex and its dash ----

class VortexTest : public MovementTest {
protected:
    // Places the player in a vortex at (3000, 300) with its timer at 0 and the given speed.
    void Catch(float vx = 0.0f, int vy = 0) {
        Place(3000.0f, 300.0f, kPlayerVortex);
        Player.stateTimer = 0;
        Player.vx = vx;
        Player.vy = vy;
    }
    // Keeps only the PaintCircle calls among those the kit recorded.
    std::vector<KitCall> Circles() {
        std::vector<KitCall> circles;
        for (const KitCall& call : KitRecordedCalls())
            if (call.name == "PaintCircle") circles.push_back(call);
        return circles;
    }
};

// Circles are drawn at the player's position minus the camera: 3000 - 2900 = 100 and 300 - 100 =
// 200. The first call draws radii 80, 100 and 120, from blue to cyan. The 22nd call draws four
// rings, the first with radius -4 and the fourth with 8.
TEST_F(VortexTest, RingsShrinkThenTheFourthRingGrows) {
    stage.cameraX = 2900.0f;
    stage.cameraY = 100.0f;
    Catch();
    KitSetCallRecording(true);
    KitClearRecordedCalls();
    UpdatePlayer();
    std::vector<KitCall> circles = Circles();
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_EQ(circles[0].args[0], 100);
    EXPECT_EQ(circles[0].args[1], 200);
    EXPECT_EQ(circles[0].args[2], 80);
    EXPECT_EQ(circles[1].args[2], 100);
    EXPECT_EQ(circles[2].args[2], 120);
    EXPECT_EQ(circles[0].args[3], MakeColor(0, 0, 255));
    EXPECT_EQ(circles[2].args[3], MakeColor(0, 255, 255));
    EXPECT_EQ(circles[0].args[4], 0);   // outlines
    for (int call = 2; call <= 21; ++call) UpdatePlayer();
    KitClearRecordedCalls();
    UpdatePlayer();   // the 22nd call: the fourth ring and the dash window
    circles = Circles();
    ASSERT_EQ(circles.size(), 4u);
    EXPECT_EQ(circles[0].args[2], -4);
    EXPECT_EQ(circles[3].args[2], 8);
    KitSetCallRecording(false);

    Catch(3.0f, 0);   // a 'Y' vortex keeps the speed: warm rings
    KitSetCallRecording(true);
    KitClearRecordedCalls();
    UpdatePlayer();
    EXPECT_EQ(Circles()[0].args[3], MakeColor(255, 0, 0));
    KitSetCallRecording(false);
}

// 21 calls hold the vortex. On the 22nd, right starts a dash at 29.5 with timer 1 and the dash
// sound.
TEST_F(VortexTest, TheDashWindowOpensOnTheTwentySecondCall) {
    Catch();
    for (int call = 1; call <= 21; ++call) {
        UpdatePlayer();
        ASSERT_EQ(Player.state, kPlayerVortex) << call;
    }
    input.rightHeld = 1;
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerDash);
    EXPECT_EQ(Player.vx, 29.5f);
    EXPECT_EQ(Player.stateTimer, 1);
    EXPECT_EQ(Plays(kSoundDash), 1);
}

// An arrow held into the window counts only after a release seen there.
TEST_F(VortexTest, AnArrowHeldIntoTheWindowMustBePressedAgain) {
    // Holding right from the catch keeps rightLatch set, so no dash comes even after the window
    // opens. A release clears the latch, and the next press dashes.
    Catch();
    input.rightHeld = 1;
    for (int call = 1; call <= 30; ++call) UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerVortex);
    EXPECT_EQ(input.rightLatch, 1);
    input.rightHeld = 0;
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerVortex);
    EXPECT_EQ(input.rightLatch, 0);
    input.rightHeld = 1;
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerDash);
}

TEST_F(VortexTest, TwoArrowsAtOnce) {
    struct Case {
        std::uint8_t up, down, right, left;
        float vx;
        int vy;
    };
    // Horizontal arrows beat vertical ones, left beats right, and down beats up. The horizontal
    // speed is 29.5 and the vertical speed is 58.
    const Case cases[] = {
        {1, 0, 0, 0, 0.0f, -58}, {0, 1, 0, 0, 0.0f, 58},  {1, 1, 0, 0, 0.0f, 58},  {0, 1, 1, 0, 29.5f, 0},
        {0, 0, 1, 1, -29.5f, 0}, {1, 1, 1, 1, -29.5f, 0}, {1, 0, 0, 1, -29.5f, 0},
    };
    for (const Case& c : cases) {
        Catch();
        for (int call = 1; call <= 21; ++call) UpdatePlayer();
        input.upHeld = c.up;
        input.downHeld = c.down;
        input.rightHeld = c.right;
        input.leftHeld = c.left;
        UpdatePlayer();
        EXPECT_EQ(Player.state, kPlayerDash);
        EXPECT_EQ(Player.vx, c.vx);
        EXPECT_EQ(Player.vy, c.vy);
        ReleaseAll();
    }
}

// Count the calls of the dash from the one that chose it.
TEST_F(VortexTest, ARightwardDashCovers465Pixels) {
    // Right is held only for the choosing call. The dash covers 465 pixels, vx reaches zero on
    // call 36, and call 37 ends in a spin.
    Catch();
    for (int call = 1; call <= 21; ++call) UpdatePlayer();
    input.rightHeld = 1;
    const float start = stage.playerX;
    int zeroAt = 0;
    for (int step = 1; step <= 37; ++step) {
        UpdatePlayer();
        if (step == 1) input.rightHeld = 0;
        if (zeroAt == 0 && Player.vx == 0.0f) zeroAt = step;
        if (step < 37) {
            ASSERT_EQ(Player.state, kPlayerDash) << step;
        }
    }
    EXPECT_EQ(Player.state, kPlayerSpin);
    EXPECT_EQ(stage.playerX - start, 465.0f);
    EXPECT_EQ(zeroAt, 36);
    EXPECT_EQ(stage.playerY, 300.0f);   // no gravity while dashing
}

// The choosing call sets vy to -58 without moving. The next 29 calls move half of vy as it drops
// by 2, which is 29+28+...+1 = 435 pixels. Six still calls follow, and then a spin. Downward, the
// first move is 58/2 = 29, with no 24 cap.
TEST_F(VortexTest, UpAndDownDashes) {
    Catch();
    for (int call = 1; call <= 21; ++call) UpdatePlayer();
    input.upHeld = 1;
    UpdatePlayer();
    EXPECT_EQ(Player.vy, -58);
    EXPECT_EQ(stage.playerY, 300.0f);
    input.upHeld = 0;
    for (int call = 1; call <= 29; ++call) UpdatePlayer();
    EXPECT_EQ(stage.playerY, 300.0f - 435.0f);
    EXPECT_EQ(Player.vy, 0);
    for (int call = 30; call <= 35; ++call) {
        UpdatePlayer();
        ASSERT_EQ(Player.state, kPlayerDash) << call;
    }
    EXPECT_EQ(stage.playerY, 300.0f - 435.0f);
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerSpin);

    Catch();
    for (int call = 1; call <= 21; ++call) UpdatePlayer();
    input.downHeld = 1;
    UpdatePlayer();
    input.downHeld = 0;
    UpdatePlayer();
    EXPECT_EQ(stage.playerY, 329.0f);   // not capped at 24
    EXPECT_EQ(Player.vy, 56);
}

// Pushed to y -17, the vortex ends and the player is airborne.
TEST_F(VortexTest, PushedAboveTheTopTheVortexLetsGo) {
    Catch();
    stage.playerY = -17.0f;
    UpdatePlayer();
    EXPECT_EQ(Player.state, kPlayerAir);
}

}   // namespace
