// Warps: an entry '!' catches the player and holds it spinning; the pipe
// '#' under the entry sends it to the first other pipe of the stage, where it
// sinks out. Each warp cell visited advances the warp by one step.
#include "warp.h"

#include "player.h"
#include "stage_map.h"
#include "state.h"

namespace {

constexpr float kWarpSpin = 0.1415925f;

void ExitStep(float& y) {
    stage.warpTimer += 1;
    Player.spinAngle += kWarpSpin;
    y += 1.0f;
    Player.vy = 0;
    if (stage.warpTimer >= 96) {
        stage.warpPhase = kWarpNone;
        stage.warpTimer = 0;
    }
}

}   // namespace

void EnterWarp(float& cellX, float& cellY, float& playerYRef) {
    const float x = cellX;
    const float y = cellY;
    if (stage.warpPhase == kWarpNone) {
        if (stage.playerX + 8.0f > x - 16.0f && x + 16.0f > stage.playerX - 8.0f &&
            playerYRef + 16.0f > y - 16.0f && y + 16.0f > playerYRef - 16.0f) {
            stage.playerX = x;
            playerYRef = y;
            stage.warpPhase = kWarpEntering;
            stage.warpTimer = -32;
            Player.vx = 0.0f;
        }
    } else if (stage.warpPhase == kWarpEntering) {
        stage.warpTimer += 1;
        Player.animFirst = Player.runFirst;
        Player.animCount = Player.runCount;
        Player.animFps = Player.warpFps;
        Player.spinAngle += kWarpSpin;
        Player.vx = 0.0f;
    }
}

void ExitWarp(float& cellX, float& cellY, float& playerYRef, char pipe) {
    const float x = cellX;
    const float y = cellY;
    if (stage.warpPhase == kWarpEntering && stage.playerX + 8.0f > x - 16.0f &&
        x + 16.0f > stage.playerX - 8.0f && playerYRef + 16.0f > y - 32.0f &&
        y + 16.0f > playerYRef - 16.0f) {
        // The first other pipe in row order; a lone pipe leads to itself.
        int exitColumn = stage.cellColumn;
        int exitRow = stage.cellRow;
        bool found = false;
        for (int row = 0; row < kRows && !found; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                if (grid.stageMap[CellIndex(column, row)] == static_cast<unsigned char>(pipe) &&
                    !(column == stage.cellColumn && row == stage.cellRow)) {
                    exitColumn = column;
                    exitRow = row;
                    found = true;
                    break;
                }
            }
        }
        const float exitX = static_cast<float>(32 * exitColumn);
        const float exitY = static_cast<float>(32 * exitRow);
        stage.warpPhase = kWarpLeaving;
        stage.playerX = exitX;
        stage.cameraX = exitX - 256.0f;
        playerYRef = exitY - 32.0f;
        stage.warpTimer = 32;
    }
    if (stage.warpPhase == kWarpLeaving) ExitStep(playerYRef);
}

void CancelWarp() {
    stage.warpPhase = kWarpNone;
    stage.warpTimer = 0;
}
