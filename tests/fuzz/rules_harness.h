// Runs one map file's bytes through the stage rules: the reader, the scan,
// then a few hundred frames of the game's rules step (and an out player's
// fall) with held arrows and jump taken from the bytes. Shared by the fuzzer and the test
// that replays its fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "game/input.h"
#include "game/media.h"
#include "game/player.h"
#include "game/rules_step.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit_headless.h"
#include "tests/support/fresh_game.h"

namespace rulesfuzz {

constexpr int kFrames = 300;
constexpr const char* kMapFile = "mapdata/fuzz.txt";    // under the working directory
constexpr const char* kMapPath = "mapdata\\fuzz.txt";   // as the game names it

// Bytes after line 22 are ignored by the reader, so the input's tail both
// ends the map and steers the player: its last byte picks the mode and the
// scan variant, the bytes before it the held keys of each frame.
inline void RunInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(kMapFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Every record but the media handles: a sound whose load failed stays
    // failed across inputs instead of being looked for again in each.
    ResetRecords<MediaHandles>();
    KitClearAudioEvents();

    const std::uint8_t last = size > 0 ? data[size - 1] : 0;
    game.gameMode = last % kGameModes;
    ResetPlayer();
    LoadStageMap(kMapPath);
    ScanStageCells(static_cast<ScanVariant>((last / kGameModes) % 5));
    stage.readyCountdown = 0;

    const std::size_t window = size < 64 ? size : 64;
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::uint8_t keys = window > 0 ? data[size - 1 - frame % window] : 0;
        input.leftHeld = keys & 1;
        input.rightHeld = (keys >> 1) & 1;
        input.upHeld = (keys >> 2) & 1;
        input.downHeld = (keys >> 3) & 1;
        input.jumpHeld = (keys >> 4) & 1;
        StepRules(true);
        if (Player.state == kPlayerOut) FallOutPlayer();
        for (int& timer : stage.particleTimer) timer = 0;   // the drawing would fade them
    }
}

}   // namespace rulesfuzz
