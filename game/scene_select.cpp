#include "scene_select.h"

void SceneStageSelect() {}  // TODO(scenes)
