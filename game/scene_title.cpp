#include "scene_title.h"

int titleMenuOpen = 0;

void SceneTitle() {}  // TODO(scenes)

void ResetTitleGlobals() { titleMenuOpen = 0; }
