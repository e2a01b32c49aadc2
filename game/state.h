// The shared state of a game and of the stage in progress.
#pragma once

#include <cstdint>

// Game progress.
extern int gameMode;            // 0 normal, 1 hard, 2 the third mode, 3 free play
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
extern std::int16_t pauseState; // 0 running, 1..3 paused
extern int pauseCursor;         // 0 "つづける", 1 "おわる"
extern int bonusPopupTimer;     // "+5" popup frame, 0 none
extern float bonusPopupX, bonusPopupY;
extern int warpPhase;           // 0 none, 1 entering, 2 leaving
extern int warpTimer;
extern int cellColumn, cellRow; // the cell the visit is processing

void ResetStateGlobals();

// Puts every global of the game back to its program-start value (tests and
// the replay runner; the game itself never needs it).
void ResetGameGlobals();
