// Cost of a drawn title frame in headless mode, the screen a player meets
// first and the one the window's figures are taken on: the backdrop, the
// scrolling title map, the logo and the texts. Goal: a median under 0.5 ms.
#include "bench_support.h"

namespace {

void BM_TitleFrameDrawn(benchmark::State& state) { RunTitleFrames(state, QUORVANE_DATA_DIR, true); }
BENCHMARK(BM_TitleFrameDrawn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}   // namespace

BENCHMARK_MAIN();
