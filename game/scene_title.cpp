// The title: a new game prepared on every frame, the title map scrolling
// behind the picture, then the press-key prompt or the mode menu.
#include "scene_title.h"

#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "scene_play.h"
#include "stage_map.h"
#include "stage_start.h"
#include "state.h"
#include "warp.h"

namespace {

const char* const kModeNames[kGameModes] = {"ノーマル", "ハード", "スゴイ", "フリープレイ"};

const char* const kModeLines[kGameModes] = {
    "制限時間内にゴールを目指す！普通のアクションゲーム",
    "通常よりも制限時間が短め。急ぐのだ！",
    "時間回復のアイテムが出現しない。最短ルートを探し出せ！",
    "好きなステージを自由に遊ぶ。制限時間は無し",
};

void ResetNewGame() {
    ResetForStageStart();
    stage.timeLeft = 18000;
    game.totalScore = 0;
    game.stageIndex = 0;
    game.startRequested = 0;
    game.stageCursor = 0;
    for (int i = 0; i < kParticles; ++i) {
        stage.particleTimer[i] = 0;
        stage.particlePos[i] = {-1000.0f, -1000.0f};
    }
    game.gameFinished = 0;
    // A warp cut short by F1 or the pause menu's quit would otherwise freeze
    // the player of the next game until that stage's warp cells let go.
    CancelWarp();
}

// One pass of the title's texts: the shadow pass at (+2, +2) in the shadow
// colours, the main pass in place in the main colours.
void DrawTitleTexts(int offset, bool shadow, int mode, int menuOpen) {
    const KitColor yellow = shadow ? MakeColor(255, 128, 0) : MakeColor(255, 255, 0);
    const int o = offset;
    if (menuOpen == 0) {
        // At the size 30 set before the passes; nothing in them changes it.
        DrawTextAt(98 + o, 318 + o, "PUSH [Z] KEY", yellow, 0);
        return;
    }
    // Free play keeps no best: the mode is tested before hiScore is indexed.
    if (mode >= 0 && mode < kTimedModes && game.hiScore[mode] != 0) {
        SetTextSize(25);
        DrawTextFormat(98 + o, 248 + o, yellow, "HiScore：%d", game.hiScore[mode]);
    }
    SetTextSize(30);
    for (int m = 0; m < kGameModes; ++m) {
        DrawTextAt(98 + o, 278 + 40 * m + o, kModeNames[m], yellow, 0);
    }
    DrawTextAt(68 + o, 278 + 40 * mode + o, "●", yellow, 0);
    SetTextSize(22);
    SetTextWeight(9);
    const KitColor lineColor = shadow ? MakeColor(0, 0, 0) : MakeColor(255, 255, 255);
    if (mode >= 0 && mode < kGameModes) DrawTextAt(13 + o, 448 + o, kModeLines[mode], lineColor, 0);
}

}   // namespace

void SceneTitle() {
    PlayStageMusic(0);
    ResetNewGame();

    LoadStageMap("media\\title.txt");
    ScanStageCells(ScanVariant::Title);

    stage.cameraX += 4;
    if (stage.cameraX > 2560) stage.cameraX = 0;

    ScenePlay();   // the backdrop; scene is still 4, so play leaves out its own steps

    DrawImageRotated(320, 200, 1.0, 0.0, media.titleImage[0], 1, 0);

    const int shownMode = game.gameMode;
    const int shownMenu = game.titleMenuOpen;
    SetTextSize(30);
    SetTextWeight(9);
    DrawTitleTexts(2, true, shownMode, shownMenu);
    DrawTitleTexts(0, false, shownMode, shownMenu);

    if (game.titleMenuOpen == 1) {
        if (input.upHeld == 1 && input.upLatch == 0) {
            game.gameMode -= 1;
            input.upLatch = 1;
            PlaySoundSlot(kSoundCursor);
        } else if (input.upHeld == 0) {
            input.upLatch = 0;
        }
        if (input.downHeld == 1 && input.downLatch == 0) {
            game.gameMode += 1;
            input.downLatch = 1;
            PlaySoundSlot(kSoundCursor);
        } else if (input.downHeld == 0) {
            input.downLatch = 0;
        }
        game.gameMode = (game.gameMode + kGameModes) % kGameModes;
    }

    if (input.jumpHeld == 1 && input.jumpLatch == 0) {
        if (game.titleMenuOpen == 1) {
            if (game.gameMode >= kModeNormal && game.gameMode <= kModeThird) {
                StopAllMusic();
                game.scene = kSceneHowToPlay;
            } else {
                game.scene = kSceneStageSelect;
            }
        }
        input.jumpLatch = 1;
        game.titleMenuOpen = 1;
        PlaySoundSlot(kSoundEnter);
    } else if (input.jumpHeld == 0) {
        input.jumpLatch = 0;
    }
}
