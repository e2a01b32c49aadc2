#include "scene_clear.h"

int stageScore = 0;
float clearRunnerX = 0.0f;

void SceneStageClear() {}  // TODO(scenes)

void ResetClearGlobals() {
    stageScore = 0;
    clearRunnerX = 0.0f;
}
