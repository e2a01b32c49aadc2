// Offline listening for the asset tests: the real mixer and soundfont, no
// sound card. Rendering through SDL's "disk" driver runs faster than real
// time, and a post-mix hook measures the samples.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "kit/kit_headless.h"
#include "kit_internal.h"

namespace {

const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

struct Meter {
    long frames = 0;   // stereo frames heard
    double energy = 0.0;
    int peak = 0;
};
Meter meter;
// The mixer opens its own device, which SDL_LockAudio does not guard, so the
// meter keeps its own lock against the mixing thread.
std::mutex meterLock;

void PostMix(void*, Uint8* stream, int length) {
    const Sint16* samples = reinterpret_cast<const Sint16*>(stream);
    int count = length / 2;
    std::lock_guard<std::mutex> hold(meterLock);
    for (int i = 0; i < count; ++i) {
        meter.energy += double(samples[i]) * samples[i];
        int size = std::abs(int(samples[i]));
        if (size > meter.peak) meter.peak = size;
    }
    meter.frames += count / 2;
}

Meter ReadMeter() {
    std::lock_guard<std::mutex> hold(meterLock);
    return meter;
}

void ResetMeter() {
    std::lock_guard<std::mutex> hold(meterLock);
    meter = Meter{};
}

// The mixer is opened once and kept: closing and reopening it leaves the
// MIDI player silent from the second track on.
bool OpenMixerOnce(std::string& error) {
    static bool open = false;
    static std::string openError;
    static bool tried = false;
    if (tried) {
        error = openError;
        return open;
    }
    tried = true;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = openError = SDL_GetError();
        return false;
    }
    for (const char* font : kSoundFonts) {
        if (std::FILE* f = std::fopen(font, "rb")) {
            std::fclose(f);
            Mix_SetSoundFonts(font);
            break;
        }
    }
    Mix_Init(MIX_INIT_MID);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        error = openError = Mix_GetError();
        return false;
    }
    Mix_SetPostMix(PostMix, nullptr);
    open = true;
    return true;
}

}  // namespace

KitAudioLevel KitMeasureAudioFile(const char* path, double seconds) {
    KitAudioLevel level;
    std::string file = path;
    level.midi = file.size() > 4 && file.substr(file.size() - 4) == ".mid";
    if (!OpenMixerOnce(level.error)) return level;
    const long want = long(seconds * 44100);
    Meter heard;
    if (level.midi) {
        if (Mix_Music* music = Mix_LoadMUS(path)) {
            level.loaded = Mix_GetMusicType(music) == MUS_MID;
            ResetMeter();
            if (Mix_PlayMusic(music, -1) != 0) level.error = Mix_GetError();
            for (int waited = 0; waited < 20000 && ReadMeter().frames < want; waited += 5) SDL_Delay(5);
            heard = ReadMeter();
            Mix_HaltMusic();
            Mix_FreeMusic(music);
        } else {
            level.error = Mix_GetError();
        }
    } else if (Mix_Chunk* chunk = Mix_LoadWAV(path)) {
        level.loaded = true;
        ResetMeter();
        if (Mix_PlayChannel(-1, chunk, 0) >= 0) {
            for (int waited = 0; waited < 5000 && Mix_Playing(-1); waited += 5) SDL_Delay(5);
        }
        heard = ReadMeter();
        Mix_HaltChannel(-1);
        Mix_FreeChunk(chunk);
    } else {
        level.error = Mix_GetError();
    }
    level.frames = heard.frames;
    level.peak = heard.peak;
    level.rms = heard.frames ? std::sqrt(heard.energy / (2.0 * heard.frames)) : 0.0;
    return level;
}
