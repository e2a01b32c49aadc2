// The stage picture and the trail particles.
#pragma once

struct ParticlePoint {
    float x;
    float y;
};

constexpr int kParticles = 30;
extern int particleTimer[kParticles];     // 0 free
extern ParticlePoint particlePos[kParticles];
extern double backSpinAngle;

void SpawnParticle(float x, float y);
void DrawStage();
void ResetDrawStageGlobals();
