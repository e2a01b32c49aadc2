// The headless game the benchmarks time: started from a data folder, and
// title frames drawn one after another.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "game/frame.h"
#include "game/media.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/fresh_game.h"

// A fresh game on a headless kit in `dir`, its sheets, sounds and save
// loaded; false (and the benchmark skipped) when that fails.
inline bool StartHeadlessGame(benchmark::State& state, const char* dir) {
    KitResetForTests();
    ResetGameGlobals();
    if (chdir(dir) != 0) {
        state.SkipWithError("no data folder");
        return false;
    }
    KitSetHeadless(true);
    if (StartKit() == -1 || LoadGameResources() == -1) {
        state.SkipWithError("the kit or the sheets did not start");
        return false;
    }
    SelectDrawTarget(-2);
    return true;
}

// One frame as the game's loop runs it.
inline void RunOneFrame() {
    ClearTarget();
    UpdateFrame();
    PresentFrame();
}

inline void StopHeadlessGame() {
    ShutdownKit();
    KitResetForTests();
}

// Title frames in `dir`, drawn or not, after a few that warm the map read,
// the music slot and the text cache.
inline void RunTitleFrames(benchmark::State& state, const char* dir, bool rasterise) {
    if (!StartHeadlessGame(state, dir)) return;
    KitSetRasterise(rasterise);
    for (int i = 0; i < 10; ++i) RunOneFrame();
    for (auto _ : state) RunOneFrame();
    StopHeadlessGame();
}
