// The free-play stage list: a running figure, the highlighted stage's
// background as a preview, the six labels and a cursor. Every frame prepares
// the highlighted stage, so the confirm only switches the scene and music.
#include "scene_select.h"

#include "frame.h"
#include "kit/kit.h"
#include "media.h"
#include "player.h"
#include "save.h"
#include "scene_title.h"
#include "stage_map.h"
#include "stage_start.h"
#include "state.h"

namespace {

bool AnyBestScore() { return hiScore[0] != 0 || hiScore[1] != 0 || hiScore[2] != 0; }

// One pass of the list: the shadow pass at offset 0, the main pass at -2.
void DrawStageList(KitColor color, int o) {
    const bool locked = !AnyBestScore();
    for (int r = 0; r < kStages; ++r) {
        DrawTextFormat(400 + o, 80 + 40 * r + o, color, "ステージ%d", r + 1);
        if (locked && r >= kStagesBeforeABest) {
            DrawRect(380 + o, 95 + 40 * r + o, 560 + o, 98 + 40 * r + o, color, 1);
        }
    }
    DrawTextAt(370 + o, 80 + 40 * stageCursor + o, "●", color, 0);
    DrawTextAt(540 + o, 80 + 40 * stageCursor + o, "●", color, 0);
}

void DrawStageSelect() {
    DrawRect(0, 0, 640, 480, MakeColor(224, 255, 160), 1);

    const float ticks = static_cast<float>(GetTickMs() & 0x7FFFFFFF);
    const int frame = static_cast<int>(ticks / 100.0f) % 4;
    DrawImageRotated(180, 75, 2.0, 0.0, charImages[1 + frame], 1, 0);

    if (stageCursor == kStages - 1) {
        DrawRect(30, 130, 350, 370, MakeColor(0, 0, 0), 1);
    } else if (stageCursor >= 0 && stageCursor <= 4 && backgroundKind >= 0 &&
               backgroundKind <= 4) {
        DrawImageRotated(190, 250, 1.0, 0.0, backImages[backgroundKind], 1, 0);
    }

    SetTextSize(20);
    // Fixed in the bottom corners in black: following the old shifting
    // counter would hide both hints for good after the first checkpoint.
    DrawTextAt(565, 460, "[Z]決定", MakeColor(0, 0, 0), 0);
    DrawTextAt(10, 460, "[X]戻る", MakeColor(0, 0, 0), 0);

    SetTextSize(30);
    SetTextWeight(9);
    DrawStageList(MakeColor(255, 128, 0), 0);
    DrawStageList(MakeColor(255, 255, 0), -2);
}

}  // namespace

void SceneStageSelect() {
    ResetForStageStart();

    if (upHeld == 1 && upLatch == 0) {
        stageCursor -= 1;
        upLatch = 1;
        PlaySoundSlot(kSoundCursor);
    } else if (upHeld == 0) {
        upLatch = 0;
    }
    if (downHeld == 1 && downLatch == 0) {
        stageCursor += 1;
        downLatch = 1;
        PlaySoundSlot(kSoundCursor);
    } else if (downHeld == 0) {
        downLatch = 0;
    }
    const int count = AnyBestScore() ? kStages : kStagesBeforeABest;
    stageCursor = (stageCursor + count) % count;

    LoadStage(stageCursor, ScanVariant::StageSelect);

    if (jumpHeld == 1 && jumpLatch == 0) {
        // The latch is left at 0: the stage itself sees the press as new.
        StopAllMusic();
        EnterPlay(stageCursor);
        PlaySoundSlot(kSoundEnter);
    } else if (jumpHeld == 0) {
        jumpLatch = 0;
    }

    if (backHeld == 1) {
        scene = kSceneTitle;
        titleMenuOpen = 0;
        PlaySoundSlot(kSoundCancel);
    }

    DrawStageSelect();
}
