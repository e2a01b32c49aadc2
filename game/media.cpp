/*
 * Loads every sprite sheet into the handle arrays of `media` at start-up, then reads the save
 * file. Music and sounds wait until they are first asked for. Each Sheet's handles pointer aims
 * straight into a `media` array, so the tile loader fills that array in place. A music or sound
 * slot is loaded on its first request, and the result, a handle or -1, is kept for every later
 * request.
 */
#include "media.h"

#include "kit/kit.h"
#include "save.h"

MediaHandles media;

namespace {

struct Sheet {
    const char* path;
    int total, across, down, width, height;
    int* handles;
};

const Sheet kSheets[] = {
    {"media\\char.png", 8, 8, 1, 32, 32, media.charImages},
    {"media\\block.png", 30, 10, 3, 32, 32, media.blockImages},
    {"media\\object.png", 14, 14, 1, 32, 32, media.objectImages},
    {"media\\title.png", 1, 1, 1, 479, 356, media.titleImage},
    {"media\\key.png", 6, 6, 1, 32, 32, media.keyImages},
    {"media\\back.png", 5, 5, 1, 320, 240, media.backImages},
    {"media\\story.png", 3, 3, 1, 320, 240, media.storyImages},
};

}   // namespace

int LoadGameResources() {
    SetColorKey(255, 0, 255);
    for (const Sheet& sheet : kSheets) {
        if (LoadImageTiles(sheet.path, sheet.total, sheet.across, sheet.down, sheet.width, sheet.height,
                           sheet.handles, 0) == -1) {
            // The first sheet that fails ends the load: later sheets keep handle 0, and the save
            // file is not read.
            return -1;
        }
    }
    for (int& slot : media.musicSlot) slot = 0;
    for (int& slot : media.soundSlot) slot = 0;
    ReadSaveFile();
    return 1;
}

void PlayStageMusic(int track) {
    if (track < 0 || track >= kMusicTracks) return;   // stage 6 asks for track 6: no music
    if (media.musicSlot[track] == 0) media.musicSlot[track] = LoadMusic(musicPaths[track]);
    // A failed slot holds -1, for which the kit answers -1, never 0: no retry.
    if (IsMusicPlaying(media.musicSlot[track]) == 0) StartMusic(media.musicSlot[track], 3);
}

void StopAllMusic() {
    for (int slot : media.musicSlot) HaltMusic(slot);
}

void PlaySoundSlot(int slot) {
    // Ambient sounds reach at most 15 + 6 = 21, which is inside the 22 slots.
    if (slot < 0 || slot >= kSoundSlots) return;
    if (media.soundSlot[slot] == 0) {
        media.soundSlot[slot] = LoadSoundEffect(soundPaths[slot], 3, -1);
    }
    PlaySoundHandle(media.soundSlot[slot], 1, 1);
}
