// The stage clear with its tally and the scoring.
#pragma once

extern int stageScore;
extern float clearRunnerX;

void SceneStageClear();
void ResetClearGlobals();
