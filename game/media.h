// Sprite sheets, music tracks and sound effects.
#pragma once

struct MediaHandles {
    int charImages[8] = {};
    int blockImages[30] = {};
    int objectImages[14] = {};
    int titleImage[1] = {};
    int keyImages[6] = {};
    int backImages[5] = {};
    int storyImages[3] = {};

    // 0: never asked for; -1: its load failed (never retried); else the kit handle.
    int musicSlot[6] = {};
    int soundSlot[22] = {};
};

extern MediaHandles media;

extern const char* const musicPaths[6];
extern const char* const soundPaths[22];

// Sound slots by name.
enum : int {
    kSoundEnter = 0,
    kSoundCursor = 1,
    kSoundCancel = 2,
    kSoundShot = 3,
    kSoundCountdown = 4,
    kSoundOut = 5,
    kSoundCoin = 6,
    kSoundHole = 7,
    kSoundGoal = 8,
    kSoundBanana = 9,
    kSoundSpring = 10,
    kSoundDash = 11,
    kSoundBreak = 12,
    kSoundJump = 13,
    kSoundAmbientFirst = 15,
};

int LoadGameResources();
void PlayStageMusic(int track);
void StopAllMusic();
void PlaySoundSlot(int slot);
