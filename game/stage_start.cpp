#include "stage_start.h"

#include <cstdint>

#include "media.h"
#include "player.h"
#include "stage_map.h"
#include "state.h"
#include "warp.h"

const char* const stageMapFiles[kStages] = {
    "mapdata\\stage01.txt", "mapdata\\stage02.txt", "mapdata\\stage03.txt",
    "mapdata\\stage04.txt", "mapdata\\stage05.txt", "mapdata\\stage06.txt",
};

void ResetForStageStart() {
    ResetPlayer();
    stage.starsAtCheckpoint = 0;
    stage.stars = 0;
    stage.readyCountdown = 45;
    stage.elapsedFrames = 0;
}

void DoubleLimitInNormalMode() {
    // Doubled modulo 2^32: a limit too large to double wraps round rather
    // than overflowing, which would be undefined behaviour.
    if (game.gameMode == kModeNormal)
        stage.timeLeft = static_cast<int>(static_cast<std::uint32_t>(stage.timeLeft) * 2u);
}

void LoadStage(int index, ScanVariant variant) {
    if (index >= 0 && index < kStages) LoadStageMap(stageMapFiles[index]);
    ScanStageCells(variant);
}

void EnterPlay(int index) {
    PlayStageMusic(index + 1);   // track 0 is the title's
    game.scene = kScenePlay;
    CancelWarp();
}
