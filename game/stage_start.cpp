#include "stage_start.h"

#include "frame.h"
#include "media.h"
#include "player.h"
#include "state.h"
#include "warp.h"

const char* const stageMapFiles[kStages] = {
    "mapdata\\stage01.txt", "mapdata\\stage02.txt", "mapdata\\stage03.txt",
    "mapdata\\stage04.txt", "mapdata\\stage05.txt", "mapdata\\stage06.txt",
};

void ResetForStageStart() {
    ResetPlayer();
    starsAtCheckpoint = 0;
    stars = 0;
    readyCountdown = 45;
    elapsedFrames = 0;
}

void LoadStage(int stage, ScanVariant variant) {
    if (stage >= 0 && stage < kStages) LoadStageMap(stageMapFiles[stage]);
    ScanStageCells(variant);
}

void EnterPlay(int stage) {
    PlayStageMusic(stage + 1);   // track 0 is the title's
    scene = kScenePlay;
    CancelWarp();
}
