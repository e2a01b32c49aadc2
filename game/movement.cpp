// The player's own motion for one frame. Cells play no part here: landings,
// walls and everything a cell does come afterwards in the same frame.
#include "movement.h"

#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "player.h"
#include "state.h"

namespace {

// Taken off each frame while the speed is above the running maximum. With a maximum of 10, a boost
// of 25 takes (25 - 10) / 0.5 = 30 frames to come back.
constexpr float kOverSpeedLoss = 0.5f;
// Radians added to the spin angle each frame; the sign follows the facing.
constexpr float kSpinStep = 0.4f;
constexpr float kLeftClamp = 16.0f;
constexpr float kRightClamp = 12770.0f;
// vy counts half pixels, so the cap means 12 px of fall a frame.
constexpr int kFallCap = 24;

int Trunc(float value) { return static_cast<int>(value); }

void ChooseStandAnimation() {
    Player.animFirst = Player.standFirst;
    Player.animCount = Player.standCount;
    Player.animFps = Player.standFps;
}

// Accelerates by runAccel while under the maximum. With no arrow held, it brakes by runAccel each
// frame until the truncated speed is 0. A step past zero also ends at 0: 0.5 - 0.75 gives -0.25,
// which truncates to 0.
void RunControl() {
    const float maxSpeed = static_cast<float>(Player.maxRunSpeed);
    // When both arrows are held, both steps apply, and they cancel while the speed is within the
    // maximum.
    if (input.leftHeld == 1 && Player.vx > -maxSpeed) Player.vx -= Player.runAccel;
    if (input.rightHeld == 1 && Player.vx < maxSpeed) Player.vx += Player.runAccel;
    if (input.leftHeld != 1 && input.rightHeld != 1) {
        if (Player.vx > 0) Player.vx -= Player.runAccel;
        if (Player.vx < 0) Player.vx += Player.runAccel;
        if (Trunc(Player.vx) == 0) {
            Player.vx = 0.0f;
            Player.stateTimer = 20;
            return;
        }
    }
    // Facing changes only on the ground, so drifting in the air keeps the sprite's direction.
    if (Player.state == kPlayerGround) {
        if (Player.vx > 0) Player.facingLeft = 0;
        if (Player.vx < 0) Player.facingLeft = 1;
    }
    Player.stateTimer = 20;
}

void SpeedAnimation() {
    if (Player.vx == 0) {
        ChooseStandAnimation();
        return;
    }
    Player.animFirst = Player.runFirst;
    Player.animCount = Player.runCount;
    int speed = Trunc(Player.vx);
    if (speed < 0) speed = -speed;
    // Frames a second follow the truncated speed: below 6 gives 6, exactly 6 gives 10, and above 6
    // gives 14. For example, vx -6.9 truncates to 6 and gives 10.
    Player.animFps = speed < 6 ? 6 : (speed == 6 ? 10 : 14);
}

// The rings of a player caught in a vortex and, from its 22nd frame on, the
// choice of the dash out of it.
void Vortex() {
    const int x = Trunc(stage.playerX - stage.cameraX);
    const int y = Trunc(stage.playerY - stage.cameraY);
    const int t = Player.stateTimer;
    const bool still = Player.vx == 0 && Player.vy == 0;
    PaintCircle(x, y, (20 - t) * 4, still ? MakeColor(0, 0, 255) : MakeColor(255, 0, 0), 0, 1);
    PaintCircle(x, y, (20 - t) * 5, still ? MakeColor(0, 128, 255) : MakeColor(255, 128, 0), 0, 1);
    PaintCircle(x, y, (20 - t) * 6, still ? MakeColor(0, 255, 255) : MakeColor(255, 255, 0), 0, 1);
    Player.stateTimer = t + 1;
    // The timer counts calls; the dash is chosen only once it has passed 20.
    if (t <= 20) return;

    PaintCircle(x, y, (Player.stateTimer % 20) * 4, still ? MakeColor(0, 0, 255) : MakeColor(255, 0, 0), 0,
                1);

    // A latch is cleared only for a released arrow. An arrow held since before the vortex stays
    // latched, so it must be pressed again to choose a dash.
    if (input.upHeld == 0) input.upLatch = 0;
    if (input.downHeld == 0) input.downLatch = 0;
    if (input.rightHeld == 0) input.rightLatch = 0;
    if (input.leftHeld == 0) input.leftLatch = 0;

    bool chosen = false;
    float vx = 0.0f;
    int vy = 0;
    // Later checks overwrite earlier ones: left beats right, right beats down, and down beats up.
    // Fresh up and right together give vx 30, vy 0.
    if (input.upHeld == 1 && input.upLatch == 0) {
        vx = 0.0f;
        // -60 half pixels is 30 px a frame, the same as the sideways dash.
        vy = -60;
        chosen = true;
    }
    if (input.downHeld == 1 && input.downLatch == 0) {
        vx = 0.0f;
        vy = 60;
        chosen = true;
    }
    if (input.rightHeld == 1 && input.rightLatch == 0) {
        vx = 30.0f;
        vy = 0;
        chosen = true;
    }
    if (input.leftHeld == 1 && input.leftLatch == 0) {
        vx = -30.0f;
        vy = 0;
        chosen = true;
    }
    if (!chosen) return;
    Player.vx = vx;
    Player.vy = vy;
    Player.stateTimer = 0;
    Player.state = kPlayerDash;
    PlaySoundSlot(kSoundDash);
}

void Dash() {
    if (Player.vx > 0) Player.vx -= Player.runAccel;
    if (Player.vx < 0) Player.vx += Player.runAccel;
    // The vertical step is 4 × runAccel truncated toward zero, so any runAccel below 0.25 leaves
    // vy unchanged.
    if (Player.vy > 0) Player.vy += Trunc(-4.0f * Player.runAccel);
    if (Player.vy < 0) Player.vy += Trunc(4.0f * Player.runAccel);
    const int t = Player.stateTimer;
    Player.stateTimer = t + 1;
    // Counting from 0, the calls with t from 0 to 35 stay in the dash; the 37th call turns it into
    // a spin.
    if (t > 35) Player.state = kPlayerSpin;
}

}   // namespace

void UpdatePlayer() {
    // 1. A warp holds the player entirely.
    if (stage.warpPhase > kWarpNone) return;

    // 2. Ground flag.
    if (Player.vy >= 4) stage.onGround = 0;
    // Copied before the jump, so step 7 picks the jump pictures only for a player not grounded at
    // the start of the frame, or one that just jumped.
    std::uint8_t grounded = stage.onGround;

    // 3. Run control.
    const int s = Player.state;
    const bool steered = s != kPlayerTumble && s != kPlayerLaunched && s != kPlayerHover &&
                         s != kPlayerVortex && s != kPlayerDash;
    if (steered && stage.readyCountdown <= 0) RunControl();

    // 4. Animation by speed.
    SpeedAnimation();

    // 5. Over-speed loss.
    if (Player.vx > static_cast<float>(Player.maxRunSpeed)) Player.vx -= kOverSpeedLoss;
    if (Player.vx < -static_cast<float>(Player.maxRunSpeed)) Player.vx += kOverSpeedLoss;

    // 6. Jump, and the brake of a rise without the button.
    if (input.jumpHeld == 1 && stage.readyCountdown <= 0 && Player.state == kPlayerGround) {
        Player.vy = Player.jumpSpeed;
        Player.state = kPlayerAir;
        stage.onGround = 0;
        grounded = 0;
        input.jumpLatch = 1;
        PlaySoundSlot(kSoundJump);
    } else if (input.jumpHeld != 1) {
        if (Player.vy < 0 && Player.state == kPlayerAir) Player.vy += 1;
        // The latch clears only when the button is released. Holding the button in the air changes
        // nothing here.
        if (input.jumpHeld == 0) input.jumpLatch = 0;
    }

    // 7. Vertical move; vy counts half pixels, the half truncated toward zero.
    if (Player.state >= kPlayerAir) {
        // Integer halving: vy 3 moves 1 px, vy -3 moves -1 px, and vy 1 does not move.
        stage.playerY += static_cast<float>(Player.vy / 2);
        // States from kPlayerLaunched to kPlayerDash get no gravity.
        if (Player.state < kPlayerLaunched || Player.state > kPlayerDash) Player.vy += 1;
        if (grounded == 0) {
            Player.animFirst = Player.jumpFirst;
            Player.animCount = Player.jumpCount;
            Player.animFps = Player.jumpFps;
        }
    }

    // 8. Spin.
    if (Player.state >= kPlayerSpin && Player.state <= kPlayerVortex) {
        Player.animFirst = 6;
        Player.animCount = 1;
        Player.animFps = 1;
        // A tumble that has lost all horizontal speed becomes a plain spin.
        if (Player.state == kPlayerTumble && Player.vx == 0) Player.state = kPlayerSpin;
        if (Player.facingLeft != 0) {
            Player.spinAngle -= kSpinStep;
        } else {
            Player.spinAngle += kSpinStep;
        }
    } else {
        Player.spinAngle = 0.0f;
    }

    // 9. Launch and hover timers.
    if (Player.state == kPlayerLaunched || Player.state == kPlayerHover) {
        const int t = Player.stateTimer;
        Player.stateTimer = t + 1;
        if (t > 20) {
            Player.state = kPlayerTumble;
        } else if (Player.state == kPlayerHover) {
            // The camera closes a fifth of its gap to playerX - 256 each frame. For example,
            // camera 0 and target 500 give 100.
            stage.cameraX = stage.cameraX - (stage.cameraX - (stage.playerX - 256.0f)) / 5.0f;
        }
    }

    // 10. Vortex; 11. Dash (in the same call when the vortex chose it).
    if (Player.state == kPlayerVortex) Vortex();
    // A vortex that picks a dash this frame is slowed by Dash at once.
    if (Player.state == kPlayerDash) Dash();

    // 12. Horizontal move; the clamp acts on the position before the move.
    if (stage.playerX < kLeftClamp) {
        // The clamp acts before the move, so the position can cross a limit for one frame. From 18
        // with vx -5 the player reaches 13; the next frame clamps it to 16 and stops it.
        stage.playerX = kLeftClamp;
        Player.vx = 0.0f;
    } else if (stage.playerX > kRightClamp) {
        stage.playerX = kRightClamp;
        Player.vx = 0.0f;
    }
    stage.playerX += Player.vx;

    // 13. Falling-speed cap.
    if (Player.vy >= kFallCap && Player.state != kPlayerDash) Player.vy = kFallCap;

    // 14. Above the top of the stage.
    if (stage.playerY < -16.0f) {
        if (Player.state == kPlayerGround || Player.state == kPlayerVortex) {
            Player.state = kPlayerAir;
        }
        stage.onGround = 0;
    }

    // 15. Arrow latches.
    if (input.upHeld == 1) input.upLatch = 1;
    if (input.downHeld == 1) input.downLatch = 1;
    if (input.rightHeld == 1) input.rightLatch = 1;
    if (input.leftHeld == 1) input.leftLatch = 1;
}
