// The free-play stage list.
#pragma once

// The map files of stages 1 to 6, for every scene that starts a stage.
extern const char* const stageMapFiles[6];

void SceneStageSelect();
