#include "scene_play.h"

void ScenePlay() {}  // TODO(play)
