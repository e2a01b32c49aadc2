// The visit: every cell acts on the player once per play frame, rows from
// the top, each row from left to right. What a cell changes (the player, the
// map) is what the cells after it see; the solid flags stay as the frame's
// refresh left them.
#include "cells.h"

#include <array>
#include <cstring>

#include "cell_kinds.h"
#include "collision.h"
#include "draw_stage.h"
#include "input.h"
#include "media.h"
#include "player.h"
#include "stage_map.h"
#include "state.h"
#include "warp.h"

bool Touches(PlayerBox box, float x, float y, float reach) {
    return stage.playerX + box.halfWidth > x - reach && x + reach > stage.playerX - box.halfWidth &&
           stage.playerY + box.halfHeight > y - reach && y + reach > stage.playerY - box.halfHeight;
}

namespace {

struct LaunchSpeed {
    int vy;
    float vx;
};

// By the digit, as the arrows of a numeric keypad.
constexpr LaunchSpeed kLaunch[9] = {
    {18, -12.0f},  {21, 0.0f},  {18, 12.0f},    // 1 2 3
    {0, -15.0f},   {0, 0.0f},   {0, 15.0f},     // 4 5 6
    {-18, -12.0f}, {-21, 0.0f}, {-18, 12.0f},   // 7 8 9
};

void BananaPeel(int index, unsigned char cell, float cx, float cy) {
    CellObject& peel = grid.cellObject[index];
    if (RuleOf(cell) == CellRule::Peel) peel = CellObject{1, cx, cy, 0, 0, 0.0f};
    if (peel.active != 0 && Touches(kPlayerSlimBox, peel.x, peel.y, kItemReach)) {
        grid.stageMap[index] = kAirCell;
        if (stage.playerX > peel.x) Player.vx = 1.0f;
        if (stage.playerX < peel.x) Player.vx = -1.0f;
        peel.flying = 1;
        peel.vy = -10;
        Player.state = kPlayerTumble;
        Player.vy = -20;
        stage.onGround = 0;
        PlaySoundSlot(kSoundBanana);
    }
    if (peel.active != 0 && peel.flying != 0) {
        peel.vy += 1;
        peel.y += static_cast<float>(peel.vy);
        peel.angle += 3.1415925f;
        peel.angle += 3.0f;
        if (stage.playerX > peel.x) {
            peel.x -= 1.0f;
        } else {
            peel.x += 1.0f;
        }
        if (peel.vy > 20) peel.active = 0;
    }
}

// The cells with a rule of their own. A cell that has none, is not solid and
// has no peel out goes through every step without effect, so the visit passes
// over it at once.
constexpr auto kActingCells = [] {
    std::array<bool, 256> acting{};
    for (int b = 0; b < 256; ++b) {
        acting[b] = RuleOf(static_cast<unsigned char>(b)) != CellRule::None;
    }
    return acting;
}();

bool Is(int index, CellRule rule) { return RuleOf(grid.stageMap[index]) == rule; }

void VisitCell(int index) {
    float& cx = grid.cellPos[index].x;
    float& cy = grid.cellPos[index].y;

    // a. Solid cells, with the flag of the frame's refresh.
    if (grid.solidCell[index] == 1) CollideSolidCell(cx, cy, stage.playerY);

    // b. Crumble blocks: the crumble update, then a second collision.
    if (Is(index, CellRule::Crumble)) {
        UpdateCrumbleBlock(cx, cy, stage.playerY);
        CollideSolidCell(cx, cy, stage.playerY);
    }

    // c. One-way platform: carries a player coming down onto it; Down drops through.
    if (Is(index, CellRule::OneWay) && Touches(kPlayerSlimBox, cx, cy, kCellReach) &&
        stage.warpPhase <= kWarpNone && stage.playerX + kPlayerSlimBox.halfWidth > cx - 15.0f &&
        cx + 15.0f > stage.playerX - kPlayerSlimBox.halfWidth && cy > stage.playerY + 16.0f &&
        Player.vy >= 0) {
        Player.state = kPlayerGround;
        stage.onGround = 1;
        stage.playerY = cy - 32.0f;
        if (input.downHeld == 1) {
            stage.playerY = cy - 16.0f;
            Player.state = kPlayerAir;
            stage.onGround = 0;
        }
    }

    // d. Half step and invisible step.
    if (Is(index, CellRule::Step)) CollideSolidCell(cx, cy, stage.playerY);

    // e, f. Warps.
    if (Is(index, CellRule::WarpEntry) && stage.warpTimer < 32) EnterWarp(cx, cy, stage.playerY);
    if (Is(index, CellRule::WarpPipe) && stage.warpPhase != kWarpNone && stage.warpTimer >= 32) {
        ExitWarp(cx, cy, stage.playerY, static_cast<char>(grid.stageMap[index]));
    }

    // g. Launcher.
    const unsigned char launcher = grid.stageMap[index];
    if (RuleOf(launcher) == CellRule::Launcher && Touches(kPlayerBodyBox, cx, cy, kCellReach) &&
        Player.stateTimer >= 5) {
        Player.state = kPlayerLaunched;
        stage.onGround = 0;
        Player.vy = 0;
        Player.vx = 0.0f;
        Player.stateTimer = 0;
        stage.playerX = cx;
        stage.playerY = cy;
        Player.vy = kLaunch[launcher - '1'].vy;
        Player.vx = kLaunch[launcher - '1'].vx;
        SpawnParticle(cx, cy);
        PlaySoundSlot(kSoundShot);
    }

    // h. Time bonus.
    if (Is(index, CellRule::TimeBonus) && Touches(kPlayerBodyBox, cx, cy, kCellReach)) {
        stage.timeLeft += 300;
        grid.stageMap[index] = kAirCell;
        stage.bonusPopupTimer = 1;
        stage.bonusPopupX = cx;
        stage.bonusPopupY = cy - 30.0f;
        PlaySoundSlot(kSoundEnter);
    }

    // i. Star.
    if (Is(index, CellRule::Star) && Touches(kPlayerSlimBox, cx, cy, kItemReach)) {
        stage.stars += 1;
        grid.stageMap[index] = kAirCell;
        PlaySoundSlot(kSoundCoin);
    }

    // j. Checkpoint: the stage is saved while this cell still holds it.
    if (Is(index, CellRule::Checkpoint) && Touches(kPlayerSlimBox, cx, cy, kItemReach)) {
        std::memcpy(grid.savedMap, grid.stageMap, sizeof grid.savedMap);
        stage.starsAtCheckpoint = stage.stars;
        stage.respawnX = cx;
        stage.respawnY = cy;
        grid.stageMap[index] = kAirCell;
        PlaySoundSlot(kSoundEnter);
    }

    // k. Vortex.
    const CellRule vortex = RuleOf(grid.stageMap[index]);
    if ((vortex == CellRule::Vortex || vortex == CellRule::CarryingVortex) &&
        Touches(kPlayerBodyBox, cx, cy, kCellReach) && Player.state != kPlayerHover &&
        Player.state != kPlayerVortex && Player.state != kPlayerDash) {
        Player.state = kPlayerVortex;
        stage.onGround = 0;
        if (vortex == CellRule::Vortex) {
            Player.vy = 0;
            Player.vx = 0.0f;
        }
        Player.stateTimer = 0;
        stage.playerX = cx;
        stage.playerY = cy;
        PlaySoundSlot(kSoundHole);
    }

    // l. Goal: the goal scene from the next frame; the visit goes on.
    if (Is(index, CellRule::Goal) && Touches(kPlayerSlimBox, cx, cy, kItemReach)) {
        game.scene = kSceneGoal;
        PlaySoundSlot(kSoundGoal);
    }

    // m. Banana peel.
    BananaPeel(index, grid.stageMap[index], cx, cy);

    // n. Trap.
    if (Is(index, CellRule::Trap) && Touches(kPlayerBodyBox, cx, cy, kCellReach)) {
        Player.state = kPlayerOut;
        Player.vy = -15;
        Player.animFirst = 7;
        Player.animCount = 1;
        Player.animFps = 1;
        PlaySoundSlot(kSoundOut);
    }
}

}   // namespace

void RunCellInteractions() {
    // Every cell in row order, the current cell named before anything is
    // tested, so the visit always ends on the grid's last cell. Whether a
    // cell can act is judged as the visit reaches it, on the map as the
    // cells before it have left it.
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            stage.cellRow = row;
            stage.cellColumn = column;
            if (Player.state == kPlayerOut) continue;   // an out player meets nothing more
            const int index = CellIndex(column, row);
            if (!kActingCells[grid.stageMap[index]] && grid.solidCell[index] == 0 &&
                grid.cellObject[index].active == 0) {
                continue;
            }
            VisitCell(index);
        }
    }
}
