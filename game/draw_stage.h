// The stage picture and the trail particles.
#pragma once

void SpawnParticle(float x, float y);
void DrawStage();
