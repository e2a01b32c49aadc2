// The start of a stage, for every scene that starts one, and the number of
// stages.
#pragma once

#include "stage_map.h"

constexpr int kStages = 6;
constexpr int kStagesBeforeABest = 4;   // the free-play list until a timed game is won

// The map files of the stages, first to last.
extern const char* const stageMapFiles[kStages];

// What every stage start resets: the player from its template, no stars, the
// ready countdown from the top, the stopwatch at 0.
void ResetForStageStart();

// Loads the stage of that index (0 the first) when there is one, then scans
// the map for the start that `variant` names.
void LoadStage(int index, ScanVariant variant);

// Normal mode gives a stage twice the limit its map holds.
void DoubleLimitInNormalMode();

// Into play: the stage's music (the last stage has none), the play scene, no
// warp left under way from an earlier stage.
void EnterPlay(int index);
