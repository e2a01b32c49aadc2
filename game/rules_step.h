// The rules' share of one play frame, the same for the game, the tests, the
// fuzzer and the benchmarks.
#pragma once

// In the play frame's order: the player's own motion (when `playerMoves`,
// and never for an out player); then `afterMotion`, where the play scene runs
// its clock and its give-up key; the fall below the stage back to the
// checkpoint; the refresh of the cell grid; the standing check; the visit of
// every cell.
void StepRules(bool playerMoves, void (*afterMotion)() = nullptr);

// An out player falls through everything, spinning, until it is below the
// stage; the play frame runs it late, after the clock's time-over check.
void FallOutPlayer();
