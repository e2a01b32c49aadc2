#include "collision.h"

void CollideSolidCell(float&, float&, float&) {}  // TODO(stage rules)
void UpdateCrumbleBlock(float&, float&, float&) {}
