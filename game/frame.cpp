#include "frame.h"

#include "kit/kit.h"
#include "media.h"
#include "scene_clear.h"
#include "scene_end.h"
#include "scene_howto.h"
#include "scene_play.h"
#include "scene_select.h"
#include "scene_title.h"

int scene = kSceneTitle;

int keyPadBits = 0;
int padBits = 0;

std::uint8_t jumpHeld = 0, backHeld = 0, rightHeld = 0, leftHeld = 0, upHeld = 0, downHeld = 0;
std::uint8_t jumpLatch = 0, upLatch = 0, downLatch = 0, rightLatch = 0, leftLatch = 0;

void UpdateFrame() {
    keyPadBits = GetPadBits(0x1001);
    padBits = GetPadBits(1);

    jumpHeld = ((keyPadBits & 0x10) || (padBits & 0x20)) ? 1 : 0;
    backHeld = ((keyPadBits & 0x20) || (padBits & 0x40)) ? 1 : 0;
    rightHeld = (IsKeyHeld(kKeyRight) || (padBits & 0x4)) ? 1 : 0;
    leftHeld = (IsKeyHeld(kKeyLeft) || (padBits & 0x2)) ? 1 : 0;
    upHeld = (IsKeyHeld(kKeyUp) || (padBits & 0x8)) ? 1 : 0;
    downHeld = (IsKeyHeld(kKeyDown) || (padBits & 0x1)) ? 1 : 0;

    // F1 sends every scene home; the title runs in this same frame.
    if (IsKeyHeld(kKeyF1) == 1) {
        scene = kSceneTitle;
        StopAllMusic();
    }

    switch (scene) {
        case kSceneStageSelect: SceneStageSelect(); break;
        case kScenePlay: ScenePlay(); break;
        case kSceneGoal: SceneGoal(); break;
        case kSceneTimeOver: SceneTimeOver(); break;
        case kSceneTitle: SceneTitle(); break;
        case kSceneHowToPlay: SceneHowToPlay(); break;
        case kSceneStageClear: SceneStageClear(); break;
        case kSceneEnding: SceneEnding(); break;
        default: break;
    }
}

void ResetFrameState() {
    scene = kSceneTitle;
    keyPadBits = padBits = 0;
    jumpHeld = backHeld = rightHeld = leftHeld = upHeld = downHeld = 0;
    jumpLatch = upLatch = downLatch = rightLatch = leftLatch = 0;
}
