/*
 * Turns the kit's pad and keyboard state into the held flags of `input`, each 0 or 1, then runs
 * the function of the current scene. Every flag is written before the scene runs, so each scene
 * reads this frame's buttons. A scene value outside the listed ones runs nothing that frame.
 */
#include "frame.h"

#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "scene_clear.h"
#include "scene_end.h"
#include "scene_howto.h"
#include "scene_play.h"
#include "scene_select.h"
#include "scene_title.h"
#include "state.h"

void UpdateFrame() {
    input.keyPadBits = GetPadBits(0x1001);
    input.padBits = GetPadBits(1);

    // Jump and back each accept either the merged keyboard map's bit or pad 1's own bit, so the
    // keyboard and the pad both work.
    input.jumpHeld = ((input.keyPadBits & 0x10) || (input.padBits & 0x20)) ? 1 : 0;
    input.backHeld = ((input.keyPadBits & 0x20) || (input.padBits & 0x40)) ? 1 : 0;
    input.rightHeld = (IsKeyHeld(kKeyRight) || (input.padBits & 0x4)) ? 1 : 0;
    input.leftHeld = (IsKeyHeld(kKeyLeft) || (input.padBits & 0x2)) ? 1 : 0;
    input.upHeld = (IsKeyHeld(kKeyUp) || (input.padBits & 0x8)) ? 1 : 0;
    input.downHeld = (IsKeyHeld(kKeyDown) || (input.padBits & 0x1)) ? 1 : 0;

    // F1 sends every scene home; the title runs in this same frame.
    if (IsKeyHeld(kKeyF1) == 1) {
        // This runs on every frame that F1 stays down, not only on the frame it is pressed.
        game.scene = kSceneTitle;
        StopAllMusic();
    }

    switch (game.scene) {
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
