// The how-to-play page and the start of a timed game.
#pragma once

void SceneHowToPlay();
