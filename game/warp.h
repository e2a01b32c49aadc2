// Warps: an entry '!' over a pipe '#', and a second pipe elsewhere.
#pragma once

void EnterWarp(float& cellX, float& cellY, float& playerYRef);
void ExitWarp(float& cellX, float& cellY, float& playerYRef, char pipe);

// Ends a warp left under way; every stage start and the title's new-game
// reset call it so that a stage never begins with a frozen player.
void CancelWarp();
