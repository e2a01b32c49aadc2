// Sprite sheets, music tracks and sound effects.
#pragma once

#include <iterator>

// The files of the music tracks (0 the title's, then stages 1 to 5) and of the
// sound slots; their numbers are the lengths of these tables.
inline constexpr const char* musicPaths[] = {
    "music\\title.mid",   "music\\stage01.mid", "music\\stage02.mid",
    "music\\stage03.mid", "music\\stage04.mid", "music\\stage05.mid",
};

inline constexpr const char* soundPaths[] = {
    "sound\\enter.wav",  "sound\\corsor.wav", "sound\\cancel.wav", "sound\\shot.wav", "sound\\countdown.wav",
    "sound\\out.wav",    "sound\\coin.wav",   "sound\\hole.wav",   "sound\\goal.wav", "sound\\BANANA.wav",
    "sound\\attack.wav", "sound\\dash.wav",   "sound\\start.wav",  "sound\\jump.wav", "sound\\01.wav",
    "sound\\02.wav",     "sound\\03.wav",     "sound\\04.wav",     "sound\\05.wav",   "sound\\06.wav",
    "sound\\07.wav",     "sound\\08.wav",
};

constexpr int kMusicTracks = static_cast<int>(std::size(musicPaths));
constexpr int kSoundSlots = static_cast<int>(std::size(soundPaths));

struct MediaHandles {
    int charImages[8] = {};
    int blockImages[30] = {};
    int objectImages[14] = {};
    int titleImage[1] = {};
    int keyImages[6] = {};
    int backImages[5] = {};
    int storyImages[3] = {};

    // 0: never asked for; -1: its load failed (never retried); else the kit handle.
    int musicSlot[kMusicTracks] = {};
    int soundSlot[kSoundSlots] = {};
};

extern MediaHandles media;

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
