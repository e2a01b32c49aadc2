// libFuzzer target: arbitrary bytes as a stage map file, served to the kit's
// file layer from memory (no disk per input), read by the map reader and
// scanned in every variant. The rules that run on a map have their own,
// slower target (rules_fuzzer).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {
constexpr const char* kMapPath = "mapdata\\fuzz.txt";   // as the game names it
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KitSetHeadless(true);
    if (StartKit() == -1) return -1;
    SelectDrawTarget(-2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What a load leaves unread stays as it was: start each input from the
    // program-start grids, so that a crash reproduces from its input alone.
    std::memset(grid.stageMap, 0, sizeof grid.stageMap);
    std::memset(grid.savedMap, 0, sizeof grid.savedMap);
    stage = StageState{};
    KitSetMemoryFile(kMapPath, data, size);
    // The last byte picks the mode and the scan variant, as in the rules target.
    const std::uint8_t last = size > 0 ? data[size - 1] : 0;
    game.gameMode = last % kGameModes;
    LoadStageMap(kMapPath);
    ScanStageCells(static_cast<ScanVariant>((last / kGameModes) % 5));
    return 0;
}
