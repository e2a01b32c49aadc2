// Solid cells, steps and crumble blocks against the player.
#pragma once

void CollideSolidCell(float& cellX, float& cellY, float& playerYRef);
void UpdateCrumbleBlock(float& cellX, float& cellY, float& playerYRef);
