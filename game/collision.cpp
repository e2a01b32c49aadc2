// The player against one solid cell or step, and the crumble blocks.
// Every box test is strict: boxes that only touch do not overlap.
#include "collision.h"

#include "cell_kinds.h"
#include "draw_stage.h"
#include "media.h"
#include "player.h"
#include "stage_map.h"
#include "state.h"

namespace {

bool Overlaps(float px, float py, PlayerBox box, float left, float right, float top, float bottom) {
    return px + box.halfWidth > left && right > px - box.halfWidth && py + box.halfHeight > top &&
           bottom > py - box.halfHeight;
}

int CurrentIndex() { return CellIndex(stage.cellColumn, stage.cellRow); }
unsigned char CurrentCell() { return grid.stageMap[CurrentIndex()]; }

bool InGrid(int column, int row) { return column >= 0 && column < kColumns && row >= 0 && row < kRows; }

// The cell under the player's centre; the sums are cut to whole pixels first.
int PlayerColumn() { return static_cast<int>(stage.playerX + 16.0f) / 32; }
int PlayerRow(float y) { return static_cast<int>(y + 16.0f) / 32; }

// A dashing player breaks every intact crumble block around its own cell.
// Positions off the grid change nothing: a column and a row are tested on
// their own, so row -1 of a column is never the last row of the column
// before. The sound, when asked for, is played for all nine positions.
void DashBreak(float y, bool withSound) {
    const int column = PlayerColumn();
    const int row = PlayerRow(y);
    for (int c = column - 1; c <= column + 1; ++c) {
        for (int r = row - 1; r <= row + 1; ++r) {
            if (InGrid(c, r) && grid.stageMap[CellIndex(c, r)] == kCrumbleWhole) {
                grid.stageMap[CellIndex(c, r)] = kCrumbleBroken;
            }
            if (withSound) PlaySoundSlot(kSoundBreak);
        }
    }
}

void Spring(float cx, float& y, int speed) {
    stage.playerX = cx;
    Player.state = kPlayerSpin;
    Player.vy = speed;
    stage.onGround = 0;
    SpawnParticle(cx, y);
    PlaySoundSlot(kSoundSpring);
}

void Boost(float& y, float speed) {
    Player.vx = speed;
    SpawnParticle(stage.playerX, y);
    PlaySoundSlot(kSoundDash);
}

// What the floor does to a player just stood on it. The ground snap applies
// every row; a landing only the springs and boost floors.
void FloorEffect(float cx, float& y, bool snap) {
    switch (RuleOf(CurrentCell())) {
    case CellRule::Spring: Spring(cx, y, -25); break;
    case CellRule::HighSpring: Spring(cx, y, -40); break;
    case CellRule::BoostRight: Boost(y, 25.0f); break;
    case CellRule::BoostLeft: Boost(y, -25.0f); break;
    case CellRule::Crumble:
        if (snap && CurrentCell() == kCrumbleWhole) {
            grid.stageMap[CurrentIndex()] = kCrumbleCracked;
        }
        break;
    case CellRule::SpeedFloor:
        if (snap) {
            if (Player.vx > 0) Player.vx += 0.25f;
            if (Player.vx < 0) Player.vx -= 0.25f;
        }
        break;
    default: break;
    }
}

bool IsCrumbling(unsigned char cell) { return cell == kCrumbleWhole || cell == kCrumbleBroken; }

// An invisible step followed in the grid by the byte 0xB1 is not pushed
// against. The grid is unsigned, so the byte compares as the value it is;
// the last cell of the grid has no byte after it and is never exempt.
bool ExemptFromSidePush() {
    const int index = CurrentIndex();
    return grid.stageMap[index] == 'b' && index + 1 < kCells && grid.stageMap[index + 1] == 0xB1;
}

// A player's cell off the grid is not solid: the position can pass the
// grid's last row or column for a frame.
bool PlayerCellSolid(float y) {
    const int column = PlayerColumn();
    const int row = PlayerRow(y);
    if (!InGrid(column, row)) return false;
    return grid.solidCell[CellIndex(column, row)] != 0;
}

}   // namespace

void CollideSolidCell(float& cellX, float& cellY, float& playerYRef) {
    const float cx = cellX;
    const float cy = cellY;
    float& y = playerYRef;

    // 1. The cell's box extended 16 px upward: dash break or ground snap.
    if (Overlaps(stage.playerX, y, kPlayerBodyBox, cx - 16.0f, cx + 16.0f, cy - 32.0f, cy + 16.0f) &&
        stage.warpPhase <= kWarpNone) {
        if (Player.state == kPlayerDash && IsCrumbling(CurrentCell())) {
            DashBreak(y, false);
        } else if (cy > y + 16.0f && stage.onGround == 1 && Player.vy <= 3) {
            y = cy - 32.0f;
            Player.state = kPlayerGround;
            Player.vy = 0;
            FloorEffect(cx, y, true);
        }
    }

    // 2. The cell's own box.
    if (!Overlaps(stage.playerX, y, kPlayerBodyBox, cx - 16.0f, cx + 16.0f, cy - 16.0f, cy + 16.0f) ||
        stage.warpPhase > kWarpNone) {
        return;
    }
    if (Player.state == kPlayerDash && IsCrumbling(CurrentCell())) {
        DashBreak(y, true);
    } else {
        // Head bump, judged from about where the player stood before its move.
        const float formerX = stage.playerX - Player.vx;
        if (formerX + kPlayerBodyBox.halfWidth > cx - 13.0f &&
            cx + 13.0f > formerX - kPlayerBodyBox.halfWidth && y - 16.0f > cy && Player.vy <= 0 &&
            Player.state >= kPlayerAir) {
            y = cy + 32.0f;
            Player.vy = 0;
        }
        // Landing.
        if (cy > y + 16.0f && Player.vy >= 0) {
            stage.onGround = 1;
            y = cy - 32.0f;
            Player.state = kPlayerGround;
            Player.vy = 0;
            FloorEffect(cx, y, false);
        }
        // Side push, or the step-up onto a cell whose top lies at most half a
        // cell above the feet of a grounded runner.
        const float vy = static_cast<float>(Player.vy);
        if (y + 16.0f - vy > cy - 16.0f && cy + 16.0f > y - 16.0f - vy && !ExemptFromSidePush()) {
            if (cx > stage.playerX) {
                stage.playerX = cx - 25.0f;
                if (Player.vx > 0 && stage.onGround == 1 && cy >= y + 16.0f) {
                    y = cy - 32.0f;
                } else {
                    Player.vx = 0.0f;
                }
            } else if (cx < stage.playerX) {
                stage.playerX = cx + 25.0f;
                if (Player.vx < 0 && stage.onGround == 1 && cy >= y + 16.0f) {
                    y = cy - 32.0f;
                } else {
                    Player.vx = 0.0f;
                }
            }
        }
    }

    // 2.5 Crush: a grounded player whose own cell is solid.
    if (Overlaps(stage.playerX, y, kPlayerCrushBox, cx - 16.0f, cx + 16.0f, cy - 16.0f, cy + 16.0f) &&
        PlayerCellSolid(y) && Player.state == kPlayerGround) {
        Player.state = kPlayerOut;
        Player.animFirst = 7;
        Player.animCount = 1;
        Player.animFps = 1;
        PlaySoundSlot(kSoundOut);
    }
}

void UpdateCrumbleBlock(float& cellX, float& cellY, float& playerYRef) {
    const float cx = cellX;
    const float cy = cellY;
    if (!Overlaps(stage.playerX, playerYRef, kPlayerSlimBox, cx - 17.0f, cx + 17.0f, cy - 17.0f,
                  cy + 17.0f) &&
        stage.warpPhase <= kWarpNone && CurrentCell() == kCrumbleCracked) {
        grid.stageMap[CurrentIndex()] = kCrumbleBroken;
        PlaySoundSlot(kSoundBreak);
    }
}
