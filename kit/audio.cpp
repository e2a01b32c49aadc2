// Sound effects and music over SDL2_mixer; tunes are synthesised by music.cpp
// and played through the mixer's music hook. Nothing here is ever fatal: with no
// audio device, no soundfont or a bad file the load returns -1, says why in
// the log, and the game plays on silently. Headless mode opens no device but
// checks each file's header, hands out handles and records every request.

#include <SDL_mixer.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "kit/kit_files.h"
#include "kit/kit_internal.h"

namespace {

constexpr int kPlaysAtOnce = 3;   // plays of one effect that may overlap

struct Sound {
    std::string path;
    Mix_Chunk* chunk = nullptr;
    int channels[kPlaysAtOnce] = {-1, -1, -1};   // channel of each recent play, oldest first
    int startedFrame = -1;                       // the frame of the last start
};

struct Music {
    std::string path;
    std::shared_ptr<const kitimpl::Tune> tune;   // null: nothing to play (headless)
};

std::vector<Sound> sounds;
std::vector<Music> musics;
std::vector<KitAudioEvent> events;
int currentMusic = 0;   // the handle last started and not halted, or 0
bool deviceOpen = false;
int deviceChannels = 2;   // interleaved samples a frame, as the device was opened
bool subsystemStarted = false;
std::string soundFont;   // empty: MIDI cannot be played

Sound* FindSound(int handle) {
    int index = kitimpl::HandleIndex(handle, kitimpl::kSoundBase, sounds.size());
    return index < 0 ? nullptr : &sounds[index];
}

Music* FindMusic(int handle) {
    int index = kitimpl::HandleIndex(handle, kitimpl::kMusicBase, musics.size());
    return index < 0 ? nullptr : &musics[index];
}

void AddEvent(KitAudioEvent::Kind kind, int handle, const std::string& path) {
    events.push_back(KitAudioEvent{kind, handle, path});
}

// Checks the whole file before the mixer sees it; also tells whether a tune
// is long enough to loop. Returns an error text or nullptr.
const char* CheckHeader(const std::string& host, bool wave, bool* loops = nullptr, double* length = nullptr,
                        std::vector<unsigned char>* checked = nullptr) {
    double seconds = 0.0;
    const char* error = kitimpl::CheckAudioFile(host.c_str(), wave, seconds, checked);
    if (loops) *loops = seconds >= kitimpl::kShortestLoopSeconds;
    if (length) *length = seconds;
    return error;
}

bool ChannelPlays(int channel, Mix_Chunk* chunk) {
    return channel >= 0 && Mix_Playing(channel) && Mix_GetChunk(channel) == chunk;
}

// A channel effect, on the mixing thread: the play fades to silence and
// stays silent until its channel ends; `left` is what is left of the fade.
void FadeChannel(int, void* stream, int length, void* left) {
    kitimpl::FadeDown(static_cast<std::int16_t*>(stream), length / 2 / deviceChannels, deviceChannels,
                      *static_cast<long*>(left));
}

void FadeChannelEnded(int, void* left) { delete static_cast<long*>(left); }

// Cutting a play mid-wave clicks: it fades out instead, and its channel is
// left to the fade.
void FadeOutChannel(int channel) {
    long* left = new long(kitimpl::kFadeFrames);
    if (!Mix_RegisterEffect(channel, FadeChannel, FadeChannelEnded, left)) {
        delete left;
        Mix_HaltChannel(channel);
        return;
    }
    // The play may have ended since it was seen sounding; a fade left on the
    // idle channel would silence whatever plays there next.
    if (!Mix_Playing(channel)) Mix_UnregisterEffect(channel, FadeChannel);
}

// Any free channel, with more of them when none is.
int PlayOnFreeChannel(Mix_Chunk* chunk) {
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        Mix_AllocateChannels(Mix_AllocateChannels(-1) + 16);
        channel = Mix_PlayChannel(-1, chunk, 0);
    }
    return channel;
}

// exit() may come while the kit runs: Xlib calls it when the X server goes
// away. The music worker and the mixer's thread must stop before the
// destructors take their state away (a running std::thread's aborts).
void StopAudioAtExit() {
    if (subsystemStarted) kitimpl::StopAudio();
}

}   // namespace

namespace kitimpl {

void FadeDown(std::int16_t* samples, long frames, int channels, long& left) {
    for (long frame = 0; frame<frames; ++frame, left = left> 0 ? left - 1 : 0) {
        const float gain = static_cast<float>(left) / kFadeFrames;
        for (int c = 0; c < channels; ++c, ++samples) *samples = static_cast<std::int16_t>(*samples * gain);
    }
}

void StartAudio() {
    if (kit.headless && !CapturingAudio()) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        KitLog("Audio: no audio system (%s); the game runs silent", SDL_GetError());
        return;
    }
    subsystemStarted = true;
    static const bool stopsAtExit = std::atexit(StopAudioAtExit) == 0;
    (void)stopsAtExit;
    soundFont = FindSoundFont();
    if (soundFont.empty())
        KitLog("Audio: no General MIDI soundfont found (install timgm6mb-soundfont); no music");
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        KitLog("Audio: cannot open an audio device (%s); the game runs silent", Mix_GetError());
        return;
    }
    deviceOpen = true;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 1 && channels > 0) deviceChannels = channels;
    Mix_AllocateChannels(32);
    if (!soundFont.empty()) StartTunes(soundFont, MusicVolume());
    if (kit.headless) StartAudioCapture();
}

void StopAudio() {
    if (deviceOpen) {
        StopTunes();
        Mix_HaltChannel(-1);
    }
    for (Sound& sound : sounds)
        if (sound.chunk) Mix_FreeChunk(sound.chunk);
    sounds.clear();
    musics.clear();
    currentMusic = 0;
    if (deviceOpen && kit.headless) StopAudioCapture();
    if (deviceOpen) Mix_CloseAudio();
    deviceOpen = false;
    if (subsystemStarted) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    subsystemStarted = false;
}

void ResetAudio() {
    StopAudio();
    ResetAudioCapture();
    events.clear();
}

}   // namespace kitimpl

using namespace kitimpl;

int LoadSoundEffect(const char* path, int buffers, int unused) {
    if (Recording()) Record("LoadSoundEffect", {double(buffers), double(unused)}, path);
    std::string given = path ? path : "";
    std::string host = HostPath(path);
    int handle = -1;
    if (const char* error = CheckHeader(host, true)) {
        KitLog("LoadSoundEffect: cannot load \"%s\" (%s): %s", given.c_str(), host.c_str(), error);
    } else if (!kit.started) {
        KitLog("LoadSoundEffect: \"%s\": the kit is not started", given.c_str());
    } else if (kit.headless && !deviceOpen) {
        sounds.push_back(Sound{given});
        handle = kSoundBase + static_cast<int>(sounds.size()) - 1;
    } else if (!deviceOpen) {
        KitLog("LoadSoundEffect: \"%s\" not loaded: no audio device", given.c_str());
    } else if (Mix_Chunk* chunk = Mix_LoadWAV(host.c_str())) {
        Mix_VolumeChunk(chunk, EffectVolume());
        sounds.push_back(Sound{given, chunk});
        handle = kSoundBase + static_cast<int>(sounds.size()) - 1;
    } else {
        KitLog("LoadSoundEffect: cannot load \"%s\" (%s): %s", given.c_str(), host.c_str(), Mix_GetError());
    }
    AddEvent(KitAudioEvent::LoadSound, handle, given);
    return handle;
}

// Plays from the start. Up to three plays of one effect overlap; a fourth
// takes the place of the oldest of them, which fades out. Asked again in the
// frame it started, it is not started again: copies started together only add
// up to one louder play, which clips.
int PlaySoundHandle(int handle, int playType, int fromStart) {
    if (Recording()) Record("PlaySoundHandle", {double(handle), double(playType), double(fromStart)});
    Sound* sound = FindSound(handle);
    if (!sound) return -1;
    AddEvent(KitAudioEvent::PlaySound, handle, sound->path);
    if (!sound->chunk || !deviceOpen) return 0;
    if (sound->startedFrame == kit.presentedFrames) return 0;
    sound->startedFrame = kit.presentedFrames;
    // Only the plays still sounding are kept: a channel whose play has ended
    // may already carry a newer one, and must not count twice.
    int* recent = sound->channels;
    int sounding = 0;
    for (int i = 0; i < kPlaysAtOnce; ++i)
        if (ChannelPlays(recent[i], sound->chunk)) recent[sounding++] = recent[i];
    if (sounding == kPlaysAtOnce) {
        // All three busy: the oldest gives way.
        FadeOutChannel(recent[0]);
        for (int i = 0; i + 1 < kPlaysAtOnce; ++i) recent[i] = recent[i + 1];
        --sounding;
    }
    recent[sounding++] = PlayOnFreeChannel(sound->chunk);
    while (sounding < kPlaysAtOnce) recent[sounding++] = -1;
    return 0;
}

int LoadMusic(const char* path) {
    if (Recording()) Record("LoadMusic", {}, path);
    std::string given = path ? path : "";
    std::string host = HostPath(path);
    int handle = -1;
    bool loops = true;
    double seconds = 0.0;
    std::vector<unsigned char> bytes;
    if (const char* error = CheckHeader(host, false, &loops, &seconds, &bytes)) {
        KitLog("LoadMusic: cannot load \"%s\" (%s): %s", given.c_str(), host.c_str(), error);
    } else if (!kit.started) {
        KitLog("LoadMusic: \"%s\": the kit is not started", given.c_str());
    } else if (kit.headless && (!deviceOpen || MusicVolume() == 0)) {
        // A capture of the effects alone: no synth, whose dither would still be heard.
        musics.push_back(Music{given, nullptr});
        handle = kMusicBase + static_cast<int>(musics.size()) - 1;
    } else if (!deviceOpen) {
        KitLog("LoadMusic: \"%s\" not loaded: no audio device", given.c_str());
    } else if (soundFont.empty()) {
        KitLog("LoadMusic: \"%s\" not loaded: no General MIDI soundfont", given.c_str());
    } else {
        musics.push_back(Music{given, MakeTune(std::move(bytes), seconds, loops)});
        handle = kMusicBase + static_cast<int>(musics.size()) - 1;
    }
    AddEvent(KitAudioEvent::LoadMusic, handle, given);
    return handle;
}

int StartMusic(int handle, int playType) {
    if (Recording()) Record("StartMusic", {double(handle), double(playType)});
    Music* music = FindMusic(handle);
    if (!music) return -1;
    AddEvent(KitAudioEvent::StartMusic, handle, music->path);
    currentMusic = handle;   // one music stream: this replaces what plays
    // A capture waits for the whole tune, so that a run sounds the same every time.
    if (music->tune && deviceOpen) PlayTune(music->tune, kit.headless);
    else if (deviceOpen) HaltTune();
    return 0;
}

int HaltMusic(int handle) {
    if (Recording()) Record("HaltMusic", {double(handle)});
    Music* music = FindMusic(handle);
    if (!music) return -1;
    AddEvent(KitAudioEvent::HaltMusic, handle, music->path);
    if (currentMusic == handle) {
        if (deviceOpen) HaltTune();
        currentMusic = 0;
    }
    return 0;
}

// Music loops until it is halted or replaced, so the handle last started is
// the one playing, from the moment it is started: a game that restarts a
// track that "is not playing" would restart it every frame while the first
// notes are still being synthesised.
bool KitIsMusicHandlePlaying(int handle) { return FindMusic(handle) && currentMusic == handle; }

int IsMusicPlaying(int handle) {
    if (Recording()) Record("IsMusicPlaying", {double(handle)});
    if (!FindMusic(handle)) return -1;
    return KitIsMusicHandlePlaying(handle) ? 1 : 0;
}

const std::vector<KitAudioEvent>& KitAudioEvents() { return events; }

void KitClearAudioEvents() { events.clear(); }

bool KitMusicSounding() { return deviceOpen && TuneSounding(); }
