// The shared state of a game and of the stage in progress.
#pragma once

#include <cstdint>

enum GameMode : int {
    kModeNormal = 0,
    kModeHard = 1,
    kModeThird = 2,      // no time bonuses or checkpoints; a fall ends the stage
    kModeFreePlay = 3,   // any stage, a stopwatch instead of the clock
};
constexpr int kGameModes = 4;
constexpr int kTimedModes = 3;   // the modes that keep a best score

// Space pauses on its press and resumes on the release of the next press.
enum PauseState : std::int16_t {
    kPauseOff = 0,
    kPauseHeld = 1,        // paused, Space still down
    kPauseReleased = 2,    // paused, Space let go
    kPauseResuming = 3,    // Space pressed again; play resumes on its release
};

enum WarpPhase : int {
    kWarpNone = 0,
    kWarpEntering = 1,   // held at the entry
    kWarpLeaving = 2,    // sinking out of the exit pipe
};

// Game progress.
extern int gameMode;            // a GameMode
extern int stageIndex;          // 0..5 in a timed game; 6 once finished
extern int stageCursor;         // free-play list, 0..5
extern int startRequested;      // how-to page: start on the next frame
extern int totalScore;          // total of the stages finished before
extern std::uint8_t gameFinished;

// The stage in progress.
extern int readyCountdown;      // 45 at a stage start, down to -45
extern int timeLeft;            // stage clock, frames
extern int elapsedFrames;       // free-play stopwatch, at most 9999
extern int stars;
extern int starsAtCheckpoint;
extern float respawnX, respawnY;
extern float prevPlayerX, prevPlayerY;
extern float cameraX, cameraY;  // world position of the screen's top-left corner
extern std::int16_t pauseState; // a PauseState
extern int pauseCursor;         // 0 "つづける", 1 "おわる"
extern int bonusPopupTimer;     // "+5" popup frame, 0 none
extern float bonusPopupX, bonusPopupY;
extern int warpPhase;           // a WarpPhase
extern int warpTimer;
extern int cellColumn, cellRow; // the cell the visit is processing

void ResetStateGlobals();

// Puts every global of the game back to its program-start value (tests and
// the replay runner; the game itself never needs it).
void ResetGameGlobals();
