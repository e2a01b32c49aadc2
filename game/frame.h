// One game frame: the input flags and the scene dispatch.
#pragma once

// Reads the keys and the pad into `input` (input.h), sends every scene to the
// title while F1 is held, then runs the current scene.
void UpdateFrame();
