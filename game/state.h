// The shared state of a game and of the stage in progress, and the names of
// the numbers they hold.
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
    kPauseHeld = 1,       // paused, Space still down
    kPauseReleased = 2,   // paused, Space let go
    kPauseResuming = 3,   // Space pressed again; play resumes on its release
};

enum WarpPhase : int {
    kWarpNone = 0,
    kWarpEntering = 1,   // held at the entry
    kWarpLeaving = 2,    // sinking out of the exit pipe
};

// The scenes, as `scene` holds them.
enum Scene : int {
    kSceneStageSelect = 0,
    kScenePlay = 1,
    kSceneGoal = 2,
    kSceneTimeOver = 3,
    kSceneTitle = 4,
    kSceneHowToPlay = 5,
    kSceneStageClear = 6,
    kSceneEnding = 7,
};

// A game from the title to the ending: the scene, the mode, the stage, the
// scores and the menus' own state.
struct GameState {
    int scene = kSceneTitle;
    int gameMode = kModeNormal;   // a GameMode
    int stageIndex = 0;           // 0..5 in a timed game; 6 once finished
    int stageCursor = 0;          // free-play list, 0..5
    int startRequested = 0;       // how-to page: start on the next frame
    int totalScore = 0;           // total of the stages finished before
    std::uint8_t gameFinished = 0;
    int titleMenuOpen = 0;                    // the title shows the mode menu
    int stageScore = 0;                       // the stage clear's tally
    float clearRunnerX = 0.0f;                // the stage clear's running figure
    std::int32_t hiScore[kTimedModes] = {};   // best scores, by mode; 0 none
};

struct ParticlePoint {
    float x;
    float y;
};

constexpr int kParticles = 30;

// The stage in progress.
struct StageState {
    int readyCountdown = 0;   // 45 at a stage start, down to -45
    int timeLeft = 18000;     // stage clock, frames
    int elapsedFrames = 0;    // free-play stopwatch, at most 9999
    int stars = 0;
    int starsAtCheckpoint = 0;
    float playerX = 10.0f, playerY = 950.0f;   // the player's centre, beside `Player`
    std::uint8_t onGround = 0;
    float respawnX = 0.0f, respawnY = 0.0f;
    float prevPlayerX = 10.0f, prevPlayerY = 950.0f;
    float cameraX = 0.0f, cameraY = 784.0f;   // world position of the screen's top-left corner
    int backgroundKind = 0;
    std::int16_t pauseState = kPauseOff;   // a PauseState
    int pauseCursor = 0;                   // 0 "つづける", 1 "おわる"
    int bonusPopupTimer = 0;               // "+5" popup frame, 0 none
    float bonusPopupX = 0.0f, bonusPopupY = 0.0f;
    int warpPhase = kWarpNone;   // a WarpPhase
    int warpTimer = 0;
    int cellColumn = 0, cellRow = 0;      // the cell the visit is processing
    int particleTimer[kParticles] = {};   // trail particles; 0 free
    ParticlePoint particlePos[kParticles] = {};
    double backSpinAngle = 0.0;   // background kind 4's turn
};

extern GameState game;
extern StageState stage;
