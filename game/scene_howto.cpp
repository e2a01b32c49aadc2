// The how-to-play page, and the start of a timed game from it: stage 1 with
// the player tumbling in from the left edge.
#include "scene_howto.h"

#include "cell_kinds.h"
#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "player.h"
#include "stage_map.h"
#include "stage_start.h"
#include "state.h"

namespace {

void DrawPicture(int x, int y, int handle) { DrawImageRotated(x, y, 1.0, 0.0, handle, 1, 0); }

// The picture of the cell with this rule, as a stage shows it (a star's first
// frame).
int CellPicture(CellRule rule) { return media.objectImages[KindWithRule(rule).tile]; }

void DrawHowToPage() {
    const KitColor yellow = MakeColor(255, 255, 0);
    DrawRect(0, 0, 640, 480, MakeColor(128, 128, 128), 1);
    DrawPicture(80, 350, media.charImages[1]);
    DrawPicture(196, 250, media.charImages[5]);
    DrawPicture(60, 300, media.keyImages[2]);
    DrawPicture(100, 300, media.keyImages[3]);
    DrawPicture(196, 200, media.keyImages[0]);
    SetTextSize(40);
    SetTextWeight(9);
    DrawPicture(350, 50, CellPicture(CellRule::Goal));
    DrawTextAt(80, 75, "時間内にゴールを目指せ！!", yellow, 0);
    SetTextSize(18);
    DrawTextAt(55, 260, "走る", yellow, 0);
    DrawTextAt(160, 160, "ジャンプ", yellow, 0);
    DrawPicture(275, 253, CellPicture(CellRule::Star));
    DrawTextAt(300, 245, "スコアが増える", yellow, 0);
    DrawPicture(275, 303, CellPicture(CellRule::Checkpoint));
    DrawTextAt(300, 295, "落下した際の復帰地点", yellow, 0);
    if (game.gameMode == kModeThird) DrawRect(270, 302, 500, 304, yellow, 1);   // no checkpoints
    DrawPicture(275, 353, CellPicture(CellRule::TimeBonus));
    DrawTextAt(300, 345, "残り時間が増える", yellow, 0);
    if (game.gameMode == kModeThird) DrawRect(270, 352, 500, 354, yellow, 1);   // no time bonuses
    DrawRect(250, 230, 520, 380, yellow, 0);
    SetTextSize(25);
    DrawTextAt(270, 450, "ジャンプボタンでスタート!→", yellow, 0);
}

// Everything else stage 1 starts from is what the last title frame left.
void StartTimedGame() {
    LoadStage(0, ScanVariant::HowTo);   // ignores the map's start cell
    stage.playerX = 16.0f;
    stage.playerY = 480.0f;
    stage.respawnX = 0.0f;
    stage.respawnY = 480.0f;
    stage.cameraX = -240.0f;
    Player.vx = 1.0f;
    Player.state = kPlayerTumble;
    Player.vy = -20;
    stage.onGround = 0;
    DoubleLimitInNormalMode();
    EnterPlay(0);
    game.startRequested = 0;
}

}   // namespace

void SceneHowToPlay() {
    DrawHowToPage();
    if (game.startRequested >= 1) StartTimedGame();
    if (input.jumpHeld == 1 && input.jumpLatch == 0) {
        input.jumpLatch = 1;
        game.startRequested = 1;
        PlaySoundSlot(kSoundEnter);
    } else if (input.jumpHeld == 0) {
        input.jumpLatch = 0;
    }
}
