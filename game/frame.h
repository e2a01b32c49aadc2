// One game frame: the input flags, the latches and the scene dispatch.
#pragma once

#include <cstdint>

// Scene numbers.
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

// Kit key codes (DirectInput scan codes).
enum : int {
    kKeyEscape = 1,
    kKeySpace = 57,
    kKeyF1 = 59,
    kKeyF2 = 60,
    kKeyUp = 200,
    kKeyLeft = 203,
    kKeyRight = 205,
    kKeyDown = 208,
};

extern int scene;

extern int keyPadBits;   // pad 1 merged with the keyboard map (Z 0x10, X 0x20)
extern int padBits;      // pad 1 alone

// Held flags, recomputed at the start of every frame.
extern std::uint8_t jumpHeld, backHeld, rightHeld, leftHeld, upHeld, downHeld;

// Latches of the edge rule; they survive scene changes.
extern std::uint8_t jumpLatch, upLatch, downLatch, rightLatch, leftLatch;

void UpdateFrame();
void ResetFrameState();
