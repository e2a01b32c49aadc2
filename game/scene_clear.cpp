// The stage clear: the tally of the stage just finished with a small figure
// running along the bottom, or after the last stage the final picture; the
// confirm starts the next stage or records the final score.
#include "scene_clear.h"

#include <cstdint>

#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "save.h"
#include "stage_map.h"
#include "stage_start.h"
#include "state.h"

namespace {

// Scores add up modulo 2^32: a sum past the largest int wraps round to the
// negative side rather than overflowing, which would be undefined behaviour.
int WrapAdd(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

void DrawRunner() {
    if (game.clearRunnerX < 660) game.clearRunnerX += 3;
    const float ticks = static_cast<float>(GetTickMs() & 0x7FFFFFFF);
    const int frame = static_cast<int>(ticks / 100.0f) % 4;
    const int x = static_cast<int>(game.clearRunnerX);
    DrawImageRotated(x, 400, 1.0, 0.0, media.charImages[1 + frame], 1, 0);
    if (x % 120 == 1) PlaySoundSlot(kSoundHole);
}

void DrawTally() {
    const KitColor white = MakeColor(255, 255, 255);
    DrawRect(0, 0, 640, 480, MakeColor(128, 128, 128), 1);
    DrawRect(0, 416, 640, 480, MakeColor(224, 224, 224), 1);
    SetTextSize(60);
    SetTextWeight(9);
    DrawTextFormat(60, 20, white, "STAGE CLEAR");
    SetTextSize(40);
    SetTextWeight(9);
    DrawTextFormat(200, 120, white, "残り時間:%d", stage.timeLeft / 60);
    DrawTextFormat(200, 160, white, "スター:%d", stage.stars);
    DrawTextFormat(200, 200, white, "トータルスコア:%d", game.stageScore);
    DrawTextFormat(200, 275, MakeColor(255, 255, 0), "PUSH [Z] KEY");
    DrawRunner();
}

void DrawFinal() {
    const KitColor red = MakeColor(255, 0, 0);
    DrawRect(0, 0, 640, 480, MakeColor(128, 128, 128), 1);
    DrawImageRotated(320, 240, 2.0, 0.0, media.storyImages[1], 1, 0);
    SetTextSize(40);
    SetTextWeight(9);
    DrawTextFormat(60, 20, red, "FINAL STAGE CLEAR!!");
    SetTextSize(20);
    SetTextWeight(9);
    DrawTextFormat(20, 70, red, "残り時間:%d", stage.timeLeft / 60);
    DrawTextFormat(20, 100, red, "スター:%d", stage.stars);
    DrawTextFormat(20, 150, red, "最終スコア:%d", game.stageScore);
}

void StartNextStage() {
    ResetForStageStart();
    LoadStage(game.stageIndex, ScanVariant::NextStage);
    DoubleLimitInNormalMode();
    game.totalScore = game.stageScore;
    EnterPlay(game.stageIndex);
}

}   // namespace

void SceneStageClear() {
    game.stageScore = WrapAdd(WrapAdd(stage.timeLeft, 10 * stage.stars), game.totalScore);

    if (game.stageIndex >= 0 && game.stageIndex < kStages - 1) {
        DrawTally();
    } else if (game.stageIndex >= kStages - 1) {
        DrawFinal();
    }

    if (input.jumpHeld == 0) {
        input.jumpLatch = 0;
    } else if (input.jumpLatch == 0) {
        // Acting leaves the latch at 0: the next stage takes a held key as a jump.
        game.stageIndex += 1;
        if (game.stageIndex >= 1 && game.stageIndex < kStages) {
            StartNextStage();
        } else if (game.stageIndex == kStages) {
            game.gameFinished = 1;
            RecordFinalScore(game.stageScore);
        }
    }

    if (game.gameFinished != 0) game.scene = kSceneEnding;
}
