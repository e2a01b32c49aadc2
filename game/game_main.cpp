// Quorvane: a 2D side-scrolling action game.
//
// The game is a set of plain functions over a few records of state: `game`
// and `stage` (state.h), `grid` (stage_map.h), `input` (frame.h), `media`
// (media.h) and `Player` (player.h). One call of UpdateFrame is one displayed
// frame: it polls the input into held flags and calls the function of the
// current scene, which both updates and draws. Every speed and timer counts
// frames; the kit keeps the pace at 60 frames a second. Each area of the game
// lives in its own file (frame, media, save, state, player, cell_kinds,
// stage_map, movement, collision, warp, cells, rules_step, stage_start,
// draw_stage, hud and the scene_* files), and the kit (kit/kit.h) is the only
// way to the platform.
#include "game_main.h"

#include <cstring>

#include "frame.h"
#include "input.h"
#include "kit/kit.h"
#include "media.h"
#include "save.h"

void InitWindowTitle() { SetWindowCaption("Quorvane"); }

namespace {
// The window title is set while the program initialises, before GameMain.
[[maybe_unused]] const bool windowTitleSet = (InitWindowTitle(), true);
}   // namespace

int GameMain(const char* commandLine) {
    if (commandLine == nullptr || std::strcmp(commandLine, "-f") != 0) ChangeWindowMode(1);
    if (StartKit() == -1) return -1;
    SelectDrawTarget(-2);
    if (LoadGameResources() == -1) {
        // Shut down anyway so that a full-screen display mode is given back.
        ShutdownKit();
        return -1;
    }
    while (PumpMessages() == 0 && IsKeyHeld(kKeyEscape) == 0) {
        ClearTarget();
        UpdateFrame();
        PresentFrame();
    }
    SaveOwedBests();
    ShutdownKit();
    return 0;
}
