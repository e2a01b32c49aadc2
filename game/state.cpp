#include "state.h"

#include "draw_stage.h"
#include "frame.h"
#include "media.h"
#include "player.h"
#include "save.h"
#include "scene_clear.h"
#include "scene_title.h"
#include "stage_map.h"

int gameMode = 0;
int stageIndex = 0;
int stageCursor = 0;
int startRequested = 0;
int totalScore = 0;
std::uint8_t gameFinished = 0;

int readyCountdown = 0;
int timeLeft = 18000;
int elapsedFrames = 0;
int stars = 0;
int starsAtCheckpoint = 0;
float respawnX = 0.0f, respawnY = 0.0f;
float prevPlayerX = 10.0f, prevPlayerY = 950.0f;
float cameraX = 0.0f, cameraY = 784.0f;
std::int16_t pauseState = 0;
int pauseCursor = 0;
int bonusPopupTimer = 0;
float bonusPopupX = 0.0f, bonusPopupY = 0.0f;
int warpPhase = 0;
int warpTimer = 0;
int cellColumn = 0, cellRow = 0;

void ResetStateGlobals() {
    gameMode = 0;
    stageIndex = 0;
    stageCursor = 0;
    startRequested = 0;
    totalScore = 0;
    gameFinished = 0;
    readyCountdown = 0;
    timeLeft = 18000;
    elapsedFrames = 0;
    stars = 0;
    starsAtCheckpoint = 0;
    respawnX = respawnY = 0.0f;
    prevPlayerX = 10.0f;
    prevPlayerY = 950.0f;
    cameraX = 0.0f;
    cameraY = 784.0f;
    pauseState = 0;
    pauseCursor = 0;
    bonusPopupTimer = 0;
    bonusPopupX = bonusPopupY = 0.0f;
    warpPhase = 0;
    warpTimer = 0;
    cellColumn = cellRow = 0;
}

void ResetGameGlobals() {
    ResetStateGlobals();
    ResetFrameState();
    ResetMediaState();
    ResetSaveState();
    ResetPlayerGlobals();
    ResetStageMapGlobals();
    ResetDrawStageGlobals();
    ResetTitleGlobals();
    ResetClearGlobals();
}
