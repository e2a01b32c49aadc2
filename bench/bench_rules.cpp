// Cost of the stage rules on a busy 400 x 20 map (every kind of cell, some
// hundreds of solid cells), headless:
// - one frame of the rules (StepRules: the player's motion, the refresh, the
//   standing check and the cell visit), the player running and jumping
//   through the stage: median under 40 us;
// - LoadStageMap + ScanStageCells of one stage file: median under 100 us.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/input.h"
#include "game/player.h"
#include "game/rules_step.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {

// A working folder holding the busy map as a stage file; no sounds, so the
// kit records no sound plays however long the benchmark runs.
void StartOnBusyMap() {
    static bool started = false;
    if (started) return;
    started = true;
    const auto dir = std::filesystem::temp_directory_path() / "quorvane-bench-rules";
    std::filesystem::create_directories(dir / "mapdata");
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/rules/busy.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::ofstream(dir / "mapdata" / "stage01.txt", std::ios::binary) << bytes.str();
    std::filesystem::current_path(dir);
    KitSetHeadless(true);
    StartKit();
    SelectDrawTarget(-2);
}

void StartRun() {
    LoadStageMap("mapdata\\stage01.txt");
    ScanStageCells(ScanVariant::Retry);
    ResetPlayer();
    stage.onGround = 0;
    stage.readyCountdown = 0;
    stage.warpPhase = stage.warpTimer = 0;
}

void BM_RulesFrame(benchmark::State& state) {
    StartOnBusyMap();
    StartRun();
    int frame = 0;
    for (auto _ : state) {
        // Running right, jumping now and then, and a fresh start when the
        // player is out, has fallen or reached the far end.
        input.rightHeld = 1;
        input.jumpHeld = (frame % 40) < 12 ? 1 : 0;
        input.downHeld = (frame % 97) == 0 ? 1 : 0;
        ++frame;
        if (Player.state == kPlayerOut || stage.playerY > 800.0f || stage.playerX > 12600.0f ||
            frame % 2000 == 0) {
            StartRun();
        }
        StepRules(true);
        benchmark::DoNotOptimize(stage.playerX);
    }
}
BENCHMARK(BM_RulesFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoadAndScan(benchmark::State& state) {
    StartOnBusyMap();
    for (auto _ : state) {
        LoadStageMap("mapdata\\stage01.txt");
        ScanStageCells(ScanVariant::StageSelect);
        benchmark::DoNotOptimize(grid.stageMap[0]);
    }
}
BENCHMARK(BM_LoadAndScan)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}   // namespace

BENCHMARK_MAIN();
