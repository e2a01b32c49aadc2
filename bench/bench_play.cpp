// Cost of one stage-play frame in headless mode, on a busy stage with the
// camera mid-stage: every kind of cell across the map, ground under it all,
// vortices rolling their angles, trail particles fading and the "+5" popup.
// Goals: a median under 1.5 ms with drawing into the software target, and
// under 60 microseconds for the game's own work (nothing rasterised, no call
// recording).
//
// Two densities: argument 0 is about as full as a real stage (some 1,800
// cells that are not free air, 1,400 of them solid), argument 1 nearly twice
// that (3,300 and 2,100).
#include "bench_support.h"
#include "game/draw_stage.h"
#include "game/player.h"
#include "game/scene_play.h"
#include "game/stage_map.h"
#include "game/state.h"

namespace {

constexpr int kPlayerColumn = 200;
constexpr int kGroundRow = 17;

// Cells laid in a repeating pattern over rows 2 to 16, with a clear space
// around the player so that the frame stays the same from one run to the
// next; rows 17 to 19 are ground of the six looks, and the dense stage also
// fills row 16 but for the player's place.
void BuildBusyStage(bool dense) {
    static const char kPattern[] = "cHB1DfXP2Ea<>hdG9Y34Zg6!78IQRJ.c.e#b0K";
    const int patternLength = sizeof kPattern - 1;
    const int spacing = dense ? 3 : 9;
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            char c = '.';
            if (row >= kGroundRow || (dense && row == kGroundRow - 1)) {
                c = static_cast<char>('H' + (column + row) % 6);
            } else if (row >= 2 && (column + 3 * row) % spacing == 0) {
                c = kPattern[(column * 7 + row * 5) % patternLength];
            }
            const bool nearPlayer = column >= kPlayerColumn - 6 && column <= kPlayerColumn + 6;
            if (nearPlayer && row < kGroundRow) c = '.';
            grid.stageMap[CellIndex(column, row)] = static_cast<unsigned char>(c);
            grid.savedMap[CellIndex(column, row)] = static_cast<unsigned char>(c);
        }
    }
    stage.backgroundKind = 0;
    RefreshCellGrid();
}

bool StartGame(benchmark::State& state) {
    if (!StartHeadlessGame(state, QUORVANE_DATA_DIR)) return false;
    BuildBusyStage(state.range(0) != 0);
    game.scene = kScenePlay;
    game.gameMode = kModeNormal;
    ResetPlayer();
    stage.playerX = stage.prevPlayerX = 32.0f * kPlayerColumn;
    stage.playerY = stage.prevPlayerY = 32.0f * kGroundRow - 32.0f;
    Player.state = kPlayerGround;
    stage.onGround = 1;
    stage.cameraX = stage.playerX - 220.0f;
    stage.cameraY = 144.0f;
    stage.readyCountdown = -45;
    // Warm up: load the sounds and fill the text cache as play would.
    for (int i = 0; i < 10; ++i) ScenePlay();
    return true;
}

// The things that a frame uses up are put back, so every run is the same
// busy frame: the clock, a popup and ten fading particles.
void Refill() {
    stage.timeLeft = 18000;
    stage.bonusPopupTimer = 10;
    stage.bonusPopupX = stage.playerX;
    stage.bonusPopupY = stage.playerY - 40.0f;
    for (int i = 0; i < 10; ++i) {
        stage.particleTimer[i] = 1 + 5 * i;
        stage.particlePos[i] = ParticlePoint{stage.playerX - 40.0f * i, stage.playerY};
    }
}

void BM_PlayFrameDrawn(benchmark::State& state) {
    if (!StartGame(state)) return;
    KitSetCallRecording(false);
    KitSetRasterise(true);
    for (auto _ : state) {
        Refill();   // a few stores, next to nothing beside the frame
        ScenePlay();
    }
    ShutdownKit();
}
BENCHMARK(BM_PlayFrameDrawn)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PlayFrameNotRasterised(benchmark::State& state) {
    if (!StartGame(state)) return;
    KitSetCallRecording(false);
    KitSetRasterise(false);
    for (auto _ : state) {
        Refill();   // a few stores, next to nothing beside the frame
        ScenePlay();
    }
    KitSetRasterise(true);
    ShutdownKit();
}
BENCHMARK(BM_PlayFrameNotRasterised)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The stage drawing alone, the share of the frame that this file's goal is
// most about.
void BM_DrawStageNotRasterised(benchmark::State& state) {
    if (!StartGame(state)) return;
    KitSetCallRecording(false);
    KitSetRasterise(false);
    for (auto _ : state) {
        Refill();
        DrawStage();
    }
    KitSetRasterise(true);
    ShutdownKit();
}
BENCHMARK(BM_DrawStageNotRasterised)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same over an empty grid: the floor of the two passes over 8,000 cells.
void BM_DrawEmptyStageNotRasterised(benchmark::State& state) {
    if (!StartGame(state)) return;
    grid = StageGrid{};
    stage.backgroundKind = 0;
    RefreshCellGrid();
    KitSetCallRecording(false);
    KitSetRasterise(false);
    for (auto _ : state) DrawStage();
    KitSetRasterise(true);
    ShutdownKit();
}
BENCHMARK(BM_DrawEmptyStageNotRasterised)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}   // namespace

BENCHMARK_MAIN();
