// The free-play stage list.
#pragma once

void SceneStageSelect();
