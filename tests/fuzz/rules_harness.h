// Runs one map file's bytes through the stage rules: the reader, the scan,
// then a few hundred frames of movement, refresh and cell visit with held
// arrows and jump taken from the bytes. Shared by the fuzzer and the test
// that replays its fixtures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "game/cells.h"
#include "game/draw_stage.h"
#include "game/frame.h"
#include "game/movement.h"
#include "game/player.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit_headless.h"

namespace rulesfuzz {

constexpr int kFrames = 300;
constexpr const char* kMapFile = "mapdata/fuzz.txt";      // under the working directory
constexpr const char* kMapPath = "mapdata\\fuzz.txt";     // as the game names it

// A grounded player over any free cell is set airborne before the visit.
// Only cells within a cell of the player can overlap its box.
inline void StandingCheck() {
    if (Player.state != kPlayerGround) return;
    const float firstColumn = std::floor((playerX - 24.0f) / 32.0f);
    const float firstRow = std::floor((playerY - 32.0f) / 32.0f);
    const int c0 = static_cast<int>(std::clamp(firstColumn, 0.0f, 399.0f));
    const int r0 = static_cast<int>(std::clamp(firstRow, 0.0f, 19.0f));
    for (int column = c0; column <= c0 + 2 && column < kColumns; ++column) {
        for (int row = r0; row <= r0 + 2 && row < kRows; ++row) {
            if (solidCell[CellIndex(column, row)] != 0) continue;
            const float cx = 32.0f * column;
            const float cy = 32.0f * row;
            if (playerX + 8 > cx - 16 && cx + 16 > playerX - 8 && playerY + 16 > cy - 16 &&
                cy + 16 > playerY - 16) {
                Player.vy = 0;
                Player.state = kPlayerAir;
                return;
            }
        }
    }
}

// The fall below the stage: the stage restored from the checkpoint's copy,
// the player hovering one cell above the respawn point.
inline void Respawn() {
    for (int i = 0; i < kCells; ++i) {
        const bool takenItem = stageMap[i] == '.' && (savedMap[i] == 'f' || savedMap[i] == 'd');
        if (!takenItem) stageMap[i] = savedMap[i];
    }
    stars = starsAtCheckpoint;
    playerX = prevPlayerX = respawnX;
    playerY = prevPlayerY = respawnY - 32.0f;
    onGround = 0;
    ResetPlayer();
    Player.stateTimer = -30;
    Player.state = kPlayerHover;
    Player.vy = 0;
    Player.vx = 0.0f;
}

// Bytes after line 22 are ignored by the reader, so the input's tail both
// ends the map and steers the player: its last byte picks the mode and the
// scan variant, the bytes before it the held keys of each frame.
inline void RunInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(kMapFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ResetStateGlobals();
    ResetPlayerGlobals();
    ResetStageMapGlobals();
    ResetDrawStageGlobals();
    ResetFrameState();
    KitClearAudioEvents();

    const std::uint8_t last = size > 0 ? data[size - 1] : 0;
    gameMode = last % 4;
    ResetPlayer();
    LoadStageMap(kMapPath);
    ScanStageCells(static_cast<ScanVariant>((last / 4) % 5));
    readyCountdown = 0;

    const std::size_t window = size < 64 ? size : 64;
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::uint8_t keys = window > 0 ? data[size - 1 - frame % window] : 0;
        leftHeld = keys & 1;
        rightHeld = (keys >> 1) & 1;
        upHeld = (keys >> 2) & 1;
        downHeld = (keys >> 3) & 1;
        jumpHeld = (keys >> 4) & 1;
        if (Player.state != kPlayerOut) UpdatePlayer();
        if (playerY > 800.0f) Respawn();
        RefreshCellGrid();
        StandingCheck();
        RunCellInteractions();
        if (Player.state == kPlayerOut) {
            playerY += static_cast<float>(Player.vy / 2);
            Player.vy += 1;
        }
        for (int& timer : particleTimer) timer = 0;   // the drawing would fade them
    }
}

}  // namespace rulesfuzz
