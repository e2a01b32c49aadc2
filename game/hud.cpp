#include "hud.h"

void DrawHeadsUpDisplay() {}  // TODO(play)
