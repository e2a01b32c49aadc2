// The visit of every cell, once per play frame.
#pragma once

void RunCellInteractions();

// The player's box (half-sizes a, b) against the square of half-side c
// around (x, y); edges that only touch do not count.
bool Touches(float a, float b, float x, float y, float c);
