#include "warp.h"

#include "state.h"

void EnterWarp(float&, float&, float&) {}  // TODO(stage rules)
void ExitWarp(float&, float&, float&, char) {}

void CancelWarp() {
    warpPhase = 0;
    warpTimer = 0;
}
