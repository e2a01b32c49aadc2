#include "scene_play.h"

#include <cmath>
#include <cstdlib>

#include "draw_stage.h"
#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "player.h"
#include "rules_step.h"
#include "stage_map.h"
#include "state.h"

namespace {

// Space pauses on its press and resumes on the release of the next press.
void AdvancePauseMachine() {
    const bool held = IsKeyHeld(kKeySpace) == 1;
    switch (stage.pauseState) {
    case kPauseOff:
        if (held) {
            stage.pauseState = kPauseHeld;
            PlaySoundSlot(kSoundEnter);
        }
        break;
    case kPauseHeld:
        if (!held) stage.pauseState = kPauseReleased;
        break;
    case kPauseReleased:
        if (held) stage.pauseState = kPauseResuming;
        break;
    case kPauseResuming:
        if (!held) {
            stage.pauseState = kPauseOff;
            PlaySoundSlot(kSoundCancel);
        }
        break;
    default: break;
    }
}

void RunPauseMenu() {
    if (input.upHeld == 1 && input.upLatch == 0) {
        stage.pauseCursor -= 1;
        input.upLatch = 1;
        PlaySoundSlot(kSoundCursor);
    }
    if (input.upHeld == 0) input.upLatch = 0;
    if (input.downHeld == 1 && input.downLatch == 0) {
        stage.pauseCursor += 1;
        input.downLatch = 1;
        PlaySoundSlot(kSoundCursor);
    }
    if (input.downHeld == 0) input.downLatch = 0;
    stage.pauseCursor = (stage.pauseCursor + 2) % 2;

    if (input.jumpHeld == 1 && input.jumpLatch == 0) {
        if (stage.pauseCursor == 1) {
            StopAllMusic();
            game.scene = kSceneTitle;
        }
        stage.pauseCursor = 0;
        stage.pauseState = kPauseOff;
        // The latch stays set, so the title's menu does not take this press.
        input.jumpLatch = 1;
        PlaySoundSlot(kSoundEnter);
    } else if (input.jumpHeld == 0) {
        input.jumpLatch = 0;
    }
}

void StepReadyBanner() {
    stage.readyCountdown -= 1;
    SetTextSize(50);   // the thickness is the 9 that the stage drawing left
    if (game.gameMode != kModeFreePlay) {
        DrawTextFormat(100, 100, MakeColor(0, 0, 255), "STAGE%d", game.stageIndex + 1);
        // The limit in seconds, rounded up.
        DrawTextFormat(150, 160, MakeColor(0, 0, 255), "制限時間%d秒", (stage.timeLeft + 59) / 60);
    }
    if (stage.readyCountdown > 0) DrawTextFormat(300, 210, MakeColor(255, 0, 0), "Ready");
    if (stage.readyCountdown == 0) PlaySoundSlot(kSoundShot);
    if (stage.readyCountdown <= 0) DrawTextAt(250, 210, "ＧＯ！", MakeColor(255, 0, 0), 0);
}

void TickStageClock() {
    if (game.gameMode != kModeFreePlay) stage.timeLeft -= 1;
    if (game.gameMode == kModeFreePlay) stage.elapsedFrames += 1;
    if (stage.elapsedFrames > 9999) stage.elapsedFrames = 9999;
    // The last eleven whole seconds, 11 down to 1; none at 0.
    if (stage.timeLeft >= 1 && stage.timeLeft <= 660 && stage.timeLeft % 60 == 0) {
        PlaySoundSlot(kSoundCountdown);
    }
}

void CheckGiveUpKey() {
    if (IsKeyHeld(kKeyF2) == 1 && game.gameMode <= kModeThird) {
        StopAllMusic();
        PlaySoundSlot(kSoundOut);
        game.scene = kSceneTimeOver;
    }
}

// Between the player's motion and the rest of the rules.
void RunClockAndGiveUpKey() {
    if (stage.readyCountdown <= 0) TickStageClock();
    CheckGiveUpKey();
}

void SpawnTrailParticle() {
    // More than ten whole pixels (the move cut toward zero), that is 11 or
    // more, compared as floats so that no move converts outside an int.
    const float dx = stage.prevPlayerX - stage.playerX;
    const float dy = stage.prevPlayerY - stage.playerY;
    if (std::fabs(dx) >= 11.0f || std::fabs(dy) >= 11.0f) {
        SpawnParticle(stage.playerX, stage.playerY);
    }
}

void StepBonusPopup() {
    SetTextSize(40);
    SetTextWeight(9);
    DrawTextAt(static_cast<int>(stage.bonusPopupX - stage.cameraX),
               static_cast<int>(stage.bonusPopupY - stage.cameraY), "+5", MakeColor(0, 0, 255), 0);
    stage.bonusPopupTimer += 1;
    if (stage.bonusPopupTimer > 50) stage.bonusPopupTimer = 0;
    stage.bonusPopupY -= 1.0f;
}

void EndOnTimeOver() {
    Player.animFirst = Player.standFirst;
    Player.animCount = Player.standCount;
    Player.animFps = Player.standFps;
    StopAllMusic();
    game.scene = kSceneTimeOver;
    PlaySoundSlot(kSoundOut);
}

// The camera. Across, it eases the player toward a place on the screen that
// leaves more of the way ahead in sight than behind.
constexpr float kScreenWidth = 640.0f;
constexpr float kScreenHeight = 480.0f;
constexpr float kPlayerLeadFacingRight = 220.0f;   // from the screen's left edge
constexpr float kPlayerLeadFacingLeft = 420.0f;
// Down, it keeps the player this far below the screen's top edge.
constexpr float kPlayerBelowTop = 144.0f;
// It stops at the stage's right edge and its bottom edge (half a cell past
// the last column's and the last row's centres), and this far above its top.
constexpr float kCameraMaxX = 32.0f * kColumns - 16.0f - kScreenWidth;
constexpr float kCameraMaxY = 32.0f * kRows - 16.0f - kScreenHeight;
constexpr float kCameraMinY = -300.0f;

void MoveCamera() {
    const float d = stage.prevPlayerX - stage.playerX;
    if (stage.warpPhase == kWarpNone) {
        stage.cameraX = stage.cameraX - d;   // the player keeps its place on the screen
        if (stage.prevPlayerX != stage.playerX) {
            // Then at most s pixels a frame toward the place the player faces.
            const float lead = Player.facingLeft == 0 ? kPlayerLeadFacingRight : kPlayerLeadFacingLeft;
            const float target = stage.playerX - lead;
            const int step = std::abs(static_cast<int>(d) / 2) + 1;
            if (stage.cameraX < target) stage.cameraX += static_cast<float>(step);
            if (stage.cameraX > target) stage.cameraX -= static_cast<float>(step);
        }
    }
    if (stage.cameraX < 0.0f) {
        stage.cameraX = 0.0f;
    } else if (stage.cameraX > kCameraMaxX) {
        stage.cameraX = kCameraMaxX;
    }

    stage.cameraY = stage.playerY - kPlayerBelowTop;
    if (stage.cameraY > kCameraMaxY) {
        stage.cameraY = kCameraMaxY;
    } else if (stage.cameraY < kCameraMinY) {
        stage.cameraY = kCameraMinY;
    }
}

}   // namespace

// One frame of play, and of the title's backdrop. It draws first, so the
// picture shows what the previous frame left; the banner, the popup and the
// vortex rings come later and lie over it.
void ScenePlay() {
    DrawStage();

    // The title's backdrop (scene 4) leaves out the steps of play itself: the
    // Space key, the banner, the movement, the clock and the give-up key. A
    // pause left standing still runs its menu there.
    if (game.scene != kSceneTitle) AdvancePauseMachine();
    if (stage.pauseState != kPauseOff) {
        RunPauseMenu();
        return;   // the menu always ends the frame
    }

    const bool playing = game.scene != kSceneTitle;
    if (playing && stage.readyCountdown >= -44) StepReadyBanner();
    StepRules(playing, playing ? RunClockAndGiveUpKey : nullptr);
    SpawnTrailParticle();
    if (stage.bonusPopupTimer >= 1) StepBonusPopup();
    if (stage.timeLeft < 1) EndOnTimeOver();
    if (Player.state == kPlayerOut) FallOutPlayer();
    MoveCamera();

    stage.prevPlayerX = stage.playerX;
    stage.prevPlayerY = stage.playerY;
}
