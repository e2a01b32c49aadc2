#include "scene_howto.h"

void SceneHowToPlay() {}  // TODO(scenes)
