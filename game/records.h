// Every record of the game's state, listed once. Whatever treats the whole
// state alike (a fresh game in the tests and benchmarks, the rules fuzzer's
// start of each input, the stage search's snapshots) walks this list, so a
// new record is one line here.
#pragma once

#include "input.h"
#include "media.h"
#include "player.h"
#include "stage_map.h"
#include "state.h"

// Calls `visit` with each record in turn. Every record is plain data, copied
// as bytes by the snapshots.
template <typename Visit>
void ForEachRecord(Visit&& visit) {
    visit(game);
    visit(stage);
    visit(grid);
    visit(input);
    visit(media);
    visit(Player);
}
