// The stage picture and the trail particles.
#pragma once

#include "state.h"

void SpawnParticle(float x, float y);
void DrawStage();
