#include "draw_stage.h"

int particleTimer[kParticles];
ParticlePoint particlePos[kParticles];
double backSpinAngle = 0.0;

void SpawnParticle(float x, float y) {
    for (int i = 0; i < kParticles; ++i) {
        if (particleTimer[i] == 0) {
            particleTimer[i] = 1;
            particlePos[i] = ParticlePoint{x, y};
            return;
        }
    }
}

void DrawStage() {}  // TODO(play)

void ResetDrawStageGlobals() {
    for (int i = 0; i < kParticles; ++i) {
        particleTimer[i] = 0;
        particlePos[i] = ParticlePoint{};
    }
    backSpinAngle = 0.0;
}
