// The rules' share of a play frame. What a step changes is what the steps
// after it see; the drawing and the play scene's own steps lie around it.
#include "rules_step.h"

#include "cell_kinds.h"
#include "cells.h"
#include "media.h"
#include "movement.h"
#include "player.h"
#include "stage_map.h"
#include "state.h"

namespace {

void RespawnAtCheckpoint() {
    // Back to the stage as it was at the checkpoint, but a time bonus or a
    // checkpoint once taken stays taken.
    for (int i = 0; i < kCells; ++i) {
        const CellRule saved = RuleOf(grid.savedMap[i]);
        const bool takenItem = grid.stageMap[i] == kAirCell &&
                               (saved == CellRule::TimeBonus || saved == CellRule::Checkpoint);
        if (!takenItem) grid.stageMap[i] = grid.savedMap[i];
    }
    stage.stars = stage.starsAtCheckpoint;
    stage.playerX = stage.respawnX;
    stage.playerY = stage.respawnY - 32.0f;
    stage.prevPlayerX = stage.playerX;
    stage.prevPlayerY = stage.playerY;
    stage.onGround = 0;
    ResetPlayer();
    Player.stateTimer = -30;
    Player.state = kPlayerHover;
    Player.vy = 0;
    Player.vx = 0.0f;
    PlaySoundSlot(kSoundOut);
    if (game.gameMode == kModeThird) {
        StopAllMusic();
        PlaySoundSlot(kSoundOut);
        game.scene = kSceneTimeOver;
    }
}

// A standing player drops as soon as any free cell touches its box; the cell
// visit lands it again where there is ground.
void CheckStanding() {
    if (Player.state != kPlayerGround) return;
    // Only cells within a cell of the box can touch it; the strict tests
    // below decide. A position that is no number touches no cell, as in a
    // test of every cell, and must not become an index off the grid.
    auto clampIndex = [](float value, int limit) {
        if (!(value >= 0.0f)) return 0;
        if (value > static_cast<float>(limit)) return limit;
        return static_cast<int>(value);
    };
    const int column1 = clampIndex((stage.playerX - 24.0f) / 32.0f - 1.0f, kColumns - 1);
    const int column2 = clampIndex((stage.playerX + 24.0f) / 32.0f + 1.0f, kColumns - 1);
    const int row1 = clampIndex((stage.playerY - 32.0f) / 32.0f - 1.0f, kRows - 1);
    const int row2 = clampIndex((stage.playerY + 32.0f) / 32.0f + 1.0f, kRows - 1);
    for (int column = column1; column <= column2; ++column) {
        for (int row = row1; row <= row2; ++row) {
            if (grid.solidCell[CellIndex(column, row)] != 0) continue;
            const float cx = static_cast<float>(32 * column);
            const float cy = static_cast<float>(32 * row);
            if (Touches(kPlayerSlimBox, cx, cy, kCellReach)) {
                Player.vy = 0;
                Player.state = kPlayerAir;
                return;
            }
        }
    }
}

}   // namespace

void StepRules(bool playerMoves, void (*afterMotion)()) {
    if (playerMoves && Player.state != kPlayerOut) UpdatePlayer();
    if (afterMotion != nullptr) afterMotion();
    if (stage.playerY > 800.0f) RespawnAtCheckpoint();
    RefreshCellGrid();
    CheckStanding();
    RunCellInteractions();
}

void FallOutPlayer() {
    stage.playerY += static_cast<float>(Player.vy / 2);
    Player.vy += 1;
    Player.spinAngle += 0.4f;
}
