// The free-play stage list: a running figure, the highlighted stage's
// background as a preview, the six labels and a cursor. Every frame prepares
// the highlighted stage, so the confirm only switches the scene and music.
#include "scene_select.h"

#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "stage_map.h"
#include "stage_start.h"
#include "state.h"

namespace {

bool AnyBestScore() { return game.hiScore[0] != 0 || game.hiScore[1] != 0 || game.hiScore[2] != 0; }

// One pass of the list: the shadow pass at offset 0, the main pass at -2.
void DrawStageList(KitColor color, int o) {
    const bool locked = !AnyBestScore();
    for (int r = 0; r < kStages; ++r) {
        DrawTextFormat(400 + o, 80 + 40 * r + o, color, "ステージ%d", r + 1);
        if (locked && r >= kStagesBeforeABest) {
            DrawRect(380 + o, 95 + 40 * r + o, 560 + o, 98 + 40 * r + o, color, 1);
        }
    }
    DrawTextAt(370 + o, 80 + 40 * game.stageCursor + o, "●", color, 0);
    DrawTextAt(540 + o, 80 + 40 * game.stageCursor + o, "●", color, 0);
}

void DrawStageSelect() {
    DrawRect(0, 0, 640, 480, MakeColor(224, 255, 160), 1);

    const float ticks = static_cast<float>(GetTickMs() & 0x7FFFFFFF);
    const int frame = static_cast<int>(ticks / 100.0f) % 4;
    DrawImageRotated(180, 75, 2.0, 0.0, media.charImages[1 + frame], 1, 0);

    if (game.stageCursor == kStages - 1) {
        DrawRect(30, 130, 350, 370, MakeColor(0, 0, 0), 1);
    } else if (game.stageCursor >= 0 && game.stageCursor <= 4 && stage.backgroundKind >= 0 &&
               stage.backgroundKind <= 4) {
        DrawImageRotated(190, 250, 1.0, 0.0, media.backImages[stage.backgroundKind], 1, 0);
    }

    SetTextSize(20);
    // Fixed in the bottom corners in black, so that both hints stay in sight
    // whatever was played before.
    DrawTextAt(565, 460, "[Z]決定", MakeColor(0, 0, 0), 0);
    DrawTextAt(10, 460, "[X]戻る", MakeColor(0, 0, 0), 0);

    SetTextSize(30);
    SetTextWeight(9);
    DrawStageList(MakeColor(255, 128, 0), 0);
    DrawStageList(MakeColor(255, 255, 0), -2);
}

}   // namespace

void SceneStageSelect() {
    ResetForStageStart();

    if (input.upHeld == 1 && input.upLatch == 0) {
        game.stageCursor -= 1;
        input.upLatch = 1;
        PlaySoundSlot(kSoundCursor);
    } else if (input.upHeld == 0) {
        input.upLatch = 0;
    }
    if (input.downHeld == 1 && input.downLatch == 0) {
        game.stageCursor += 1;
        input.downLatch = 1;
        PlaySoundSlot(kSoundCursor);
    } else if (input.downHeld == 0) {
        input.downLatch = 0;
    }
    const int count = AnyBestScore() ? kStages : kStagesBeforeABest;
    game.stageCursor = (game.stageCursor + count) % count;

    LoadStage(game.stageCursor, ScanVariant::StageSelect);

    if (input.jumpHeld == 1 && input.jumpLatch == 0) {
        // The latch is left at 0: the stage itself sees the press as new.
        StopAllMusic();
        EnterPlay(game.stageCursor);
        PlaySoundSlot(kSoundEnter);
    } else if (input.jumpHeld == 0) {
        input.jumpLatch = 0;
    }

    if (input.backHeld == 1) {
        game.scene = kSceneTitle;
        game.titleMenuOpen = 0;
        PlaySoundSlot(kSoundCancel);
    }

    DrawStageSelect();
}
