// The stage clear with its tally and the scoring.
#pragma once

void SceneStageClear();
