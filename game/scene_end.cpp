// The screens that close a stage or the game: goal, time over and ending.
// None keeps state of its own; each frame decides from the keys held on it.
#include "scene_end.h"

#include "draw_stage.h"
#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "stage_map.h"
#include "stage_start.h"
#include "state.h"

void SceneGoal() {
    StopAllMusic();
    if (IsKeyHeld(kKeySpace) == 1) {
        if (game.gameMode >= kModeNormal && game.gameMode <= kModeThird) {
            game.clearRunnerX = -20.0f;
            game.scene = kSceneStageClear;
        } else if (game.gameMode == kModeFreePlay) {
            PlayStageMusic(0);
            game.scene = kSceneStageSelect;
        }
    }

    DrawStage();   // the stage as play left it

    SetTextSize(64);
    SetTextWeight(9);
    DrawTextAt(95, 95, "Congratulation!", MakeColor(0, 0, 0), 0);
    DrawTextAt(90, 90, "Congratulation!", MakeColor(255, 255, 0), 0);
    SetTextSize(32);
    DrawTextAt(200, 400, "PUSH SPACE KEY", MakeColor(255, 255, 0), 0);
}

void SceneTimeOver() {
    StopAllMusic();
    // The raw bits, not the held flags: pad button 2 sets both jumpHeld and
    // backHeld, yet here it means "to the title" only.
    if (input.keyPadBits & 0x10) {
        ResetForStageStart();
        // The limit as the map gives it, in every mode.
        LoadStage(game.stageIndex, ScanVariant::Retry);
        EnterPlay(game.stageIndex);
    }
    if (input.keyPadBits & 0x20) game.scene = kSceneTitle;

    const KitColor yellow = MakeColor(255, 255, 0);
    DrawImageRotated(320, 240, 2.0, 0.0, media.storyImages[0], 1, 0);
    SetTextSize(64);
    SetTextWeight(10);
    DrawTextAt(180, 90, "TIME OVER...", MakeColor(0, 0, 255), 0);
    SetTextSize(20);
    SetTextWeight(10);
    DrawTextAt(20, 450, "[Z]リトライ", yellow, 0);
    DrawTextAt(440, 450, "[X]タイトル画面へ", yellow, 0);
}

void SceneEnding() {
    DrawRect(0, 0, 640, 480, MakeColor(0, 0, 0), 1);
    DrawImageRotated(320, 240, 2.0, 0.0, media.storyImages[2], 1, 0);
    SetTextSize(32);   // the thickness stays 9, as the stage clear left it
    DrawTextAt(200, 400, "PUSH SPACE KEY", MakeColor(255, 255, 0), 0);

    if (IsKeyHeld(kKeySpace) == 1) {
        StopAllMusic();
        PlayStageMusic(0);
        game.scene = kSceneTitle;
    }
}
