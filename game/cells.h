// The visit of every cell, once per play frame.
#pragma once

#include "player.h"

// Half the side of the square that a cell or an item is tested with.
inline constexpr float kCellReach = 16.0f;   // the whole cell
inline constexpr float kItemReach = 10.0f;   // a star, a checkpoint, the goal, a banana peel

void RunCellInteractions();

// The player's box against the square of half-side `reach` around (x, y);
// edges that only touch do not count.
bool Touches(PlayerBox box, float x, float y, float reach);
