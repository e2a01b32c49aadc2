#include "scene_play.h"

#include <cmath>
#include <cstdlib>

#include "draw_stage.h"
#include "frame.h"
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
    switch (pauseState) {
        case kPauseOff:
            if (held) {
                pauseState = kPauseHeld;
                PlaySoundSlot(kSoundEnter);
            }
            break;
        case kPauseHeld:
            if (!held) pauseState = kPauseReleased;
            break;
        case kPauseReleased:
            if (held) pauseState = kPauseResuming;
            break;
        case kPauseResuming:
            if (!held) {
                pauseState = kPauseOff;
                PlaySoundSlot(kSoundCancel);
            }
            break;
        default: break;
    }
}

void RunPauseMenu() {
    if (upHeld == 1 && upLatch == 0) {
        pauseCursor -= 1;
        upLatch = 1;
        PlaySoundSlot(kSoundCursor);
    }
    if (upHeld == 0) upLatch = 0;
    if (downHeld == 1 && downLatch == 0) {
        pauseCursor += 1;
        downLatch = 1;
        PlaySoundSlot(kSoundCursor);
    }
    if (downHeld == 0) downLatch = 0;
    pauseCursor = (pauseCursor + 2) % 2;

    if (jumpHeld == 1 && jumpLatch == 0) {
        if (pauseCursor == 1) {
            StopAllMusic();
            scene = kSceneTitle;
        }
        pauseCursor = 0;
        pauseState = kPauseOff;
        // The latch stays set, so the title's menu does not take this press.
        jumpLatch = 1;
        PlaySoundSlot(kSoundEnter);
    } else if (jumpHeld == 0) {
        jumpLatch = 0;
    }
}

void StepReadyBanner() {
    readyCountdown -= 1;
    SetTextSize(50);   // the thickness is the 9 that the stage drawing left
    if (gameMode != kModeFreePlay) {
        DrawTextFormat(100, 100, MakeColor(0, 0, 255), "STAGE%d", stageIndex + 1);
        // The limit in seconds, rounded up.
        DrawTextFormat(150, 160, MakeColor(0, 0, 255), "制限時間%d秒", (timeLeft + 59) / 60);
    }
    if (readyCountdown > 0) DrawTextFormat(300, 210, MakeColor(255, 0, 0), "Ready");
    if (readyCountdown == 0) PlaySoundSlot(kSoundShot);
    if (readyCountdown <= 0) DrawTextAt(250, 210, "ＧＯ！", MakeColor(255, 0, 0), 0);
}

void TickStageClock() {
    if (gameMode != kModeFreePlay) timeLeft -= 1;
    if (gameMode == kModeFreePlay) elapsedFrames += 1;
    if (elapsedFrames > 9999) elapsedFrames = 9999;
    // The last eleven whole seconds, 11 down to 1; none at 0.
    if (timeLeft >= 1 && timeLeft <= 660 && timeLeft % 60 == 0) PlaySoundSlot(kSoundCountdown);
}

void CheckGiveUpKey() {
    if (IsKeyHeld(kKeyF2) == 1 && gameMode <= kModeThird) {
        StopAllMusic();
        PlaySoundSlot(kSoundOut);
        scene = kSceneTimeOver;
    }
}

// Between the player's motion and the rest of the rules.
void RunClockAndGiveUpKey() {
    if (readyCountdown <= 0) TickStageClock();
    CheckGiveUpKey();
}

void SpawnTrailParticle() {
    // More than ten whole pixels (the move cut toward zero), that is 11 or
    // more, compared as floats so that no move converts outside an int.
    const float dx = prevPlayerX - playerX;
    const float dy = prevPlayerY - playerY;
    if (std::fabs(dx) >= 11.0f || std::fabs(dy) >= 11.0f) SpawnParticle(playerX, playerY);
}

void StepBonusPopup() {
    SetTextSize(40);
    SetTextWeight(9);
    DrawTextAt(static_cast<int>(bonusPopupX - cameraX), static_cast<int>(bonusPopupY - cameraY),
               "+5", MakeColor(0, 0, 255), 0);
    bonusPopupTimer += 1;
    if (bonusPopupTimer > 50) bonusPopupTimer = 0;
    bonusPopupY -= 1.0f;
}

void EndOnTimeOver() {
    Player.animFirst = Player.standFirst;
    Player.animCount = Player.standCount;
    Player.animFps = Player.standFps;
    StopAllMusic();
    scene = kSceneTimeOver;
    PlaySoundSlot(kSoundOut);
}

void MoveCamera() {
    const float d = prevPlayerX - playerX;
    if (warpPhase == kWarpNone) {
        cameraX = cameraX - d;   // the player keeps its place on the screen
        if (prevPlayerX != playerX) {
            // Then at most s pixels a frame toward the place the player faces.
            const float target = playerX - (Player.facingLeft == 0 ? 220.0f : 420.0f);
            const int step = std::abs(static_cast<int>(d) / 2) + 1;
            if (cameraX < target) cameraX += static_cast<float>(step);
            if (cameraX > target) cameraX -= static_cast<float>(step);
        }
    }
    if (cameraX < 0.0f) {
        cameraX = 0.0f;
    } else if (cameraX > 12144.0f) {
        cameraX = 12144.0f;
    }

    cameraY = playerY - 144.0f;
    if (cameraY > 144.0f) {
        cameraY = 144.0f;
    } else if (cameraY < -300.0f) {
        cameraY = -300.0f;
    }
}

}  // namespace

// One frame of play, and of the title's backdrop. It draws first, so the
// picture shows what the previous frame left; the banner, the popup and the
// vortex rings come later and lie over it.
void ScenePlay() {
    DrawStage();

    // The title's backdrop (scene 4) leaves out the steps of play itself: the
    // Space key, the banner, the movement, the clock and the give-up key. A
    // pause left standing still runs its menu there.
    if (scene != kSceneTitle) AdvancePauseMachine();
    if (pauseState != kPauseOff) {
        RunPauseMenu();
        return;   // the menu always ends the frame
    }

    const bool playing = scene != kSceneTitle;
    if (playing && readyCountdown >= -44) StepReadyBanner();
    StepRules(playing, playing ? RunClockAndGiveUpKey : nullptr);
    SpawnTrailParticle();
    if (bonusPopupTimer >= 1) StepBonusPopup();
    if (timeLeft < 1) EndOnTimeOver();
    if (Player.state == kPlayerOut) FallOutPlayer();
    MoveCamera();

    prevPlayerX = playerX;
    prevPlayerY = playerY;
}
