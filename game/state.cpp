#include "state.h"

#include "frame.h"
#include "media.h"
#include "player.h"
#include "save.h"
#include "stage_map.h"

GameState game;
StageState stage;

void ResetGameGlobals() {
    game = GameState{};
    stage = StageState{};
    grid = StageGrid{};
    input = InputState{};
    media = MediaHandles{};
    Player = PlayerRecord{};
    ResetSaveState();
}
