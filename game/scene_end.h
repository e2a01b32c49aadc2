// The goal, time-over and ending screens.
#pragma once

void SceneGoal();
void SceneTimeOver();
void SceneEnding();
