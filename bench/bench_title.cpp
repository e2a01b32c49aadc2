// Cost of a drawn title frame in headless mode, the screen a player meets
// first and the one the window's figures are taken on: the backdrop, the
// scrolling title map, the logo and the texts. Goal: a median under 0.5 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "game/frame.h"
#include "game/media.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {

void BM_TitleFrameDrawn(benchmark::State& state) {
    KitResetForTests();
    ResetGameGlobals();
    if (chdir(QUORVANE_DATA_DIR) != 0) {
        state.SkipWithError("no data folder");
        return;
    }
    KitSetHeadless(true);
    if (StartKit() == -1 || LoadGameResources() == -1) {
        state.SkipWithError("the kit or the sheets did not start");
        return;
    }
    SelectDrawTarget(-2);
    // Warm up: the map read, the music slot and the text cache.
    for (int i = 0; i < 10; ++i) {
        ClearTarget();
        UpdateFrame();
        PresentFrame();
    }
    for (auto _ : state) {
        ClearTarget();
        UpdateFrame();
        PresentFrame();
    }
    ShutdownKit();
    KitResetForTests();
}
BENCHMARK(BM_TitleFrameDrawn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
