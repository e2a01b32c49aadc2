#include "scene_end.h"

void SceneGoal() {}  // TODO(scenes)
void SceneTimeOver() {}
void SceneEnding() {}
