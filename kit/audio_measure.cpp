// Offline listening, for the asset tests and for captures of headless runs:
// the real mixer and soundfont, no sound card. Rendering through SDL's "disk"
// driver runs faster than real time, and a post-mix hook measures or keeps
// the samples.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "kit/kit_headless.h"
#include "kit_internal.h"

namespace {

// SDL's disk driver into nothing, as fast as the mixer goes.
void UseDiskDriver() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    // The driver warns on every open that it writes to a file, which it does by design here.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
}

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

SDL_AudioDeviceID MixerDevice();

// The mixer is opened once and kept for every effect measured.
bool OpenMixerOnce(std::string& error) {
    static bool open = false;
    static std::string openError;
    static bool tried = false;
    if (tried) {
        error = openError;
        return open;
    }
    tried = true;
    UseDiskDriver();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = openError = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        error = openError = Mix_GetError();
        return false;
    }
    Mix_SetPostMix(PostMix, nullptr);
    open = true;
    return true;
}

// The capture of a headless run. The mixer's thread mixes only while the
// device is unpaused, and pauses itself from the post-mix hook once it has
// caught up with the frames, so the game's requests always fall between the
// same two buffers and a capture is the same on every run.
constexpr long kFramesPerGameFrame = 44100 / 60;

struct Capture {
    bool on = false;
    KitCapturePart part = KitCapturePart::All;
    bool running = false;   // the mixer is open and hooked
    SDL_AudioDeviceID device = 0;
    long wanted = 0;   // stereo frames
    std::vector<std::int16_t> samples;
    std::string error;
};
Capture capture;
// Guards `wanted`, `samples` and `error` against the mixing thread. Never held
// while asking for the device's own lock, which the mixing thread holds
// around the hook.
std::mutex captureLock;
std::condition_variable captureMixed;

void CapturePostMix(void*, Uint8* stream, int length) {
    const Sint16* samples = reinterpret_cast<const Sint16*>(stream);
    bool caughtUp;
    {
        std::lock_guard<std::mutex> hold(captureLock);
        capture.samples.insert(capture.samples.end(), samples, samples + length / 2);
        caughtUp = long(capture.samples.size() / 2) >= capture.wanted;
    }
    if (caughtUp) SDL_PauseAudioDevice(capture.device, 1);
    captureMixed.notify_all();
}

// The device the mixer opened: the one device of this process that plays.
SDL_AudioDeviceID MixerDevice() {
    for (SDL_AudioDeviceID id = 1; id < 64; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return id;
    return 0;
}

}   // namespace

namespace kitimpl {

int MusicVolume() { return capture.on && capture.part == KitCapturePart::Effects ? 0 : kMusicVolume; }

int EffectVolume() { return capture.on && capture.part == KitCapturePart::Music ? 0 : kEffectVolume; }

bool CapturingAudio() { return capture.on; }

void ResetAudioCapture() {
    std::lock_guard<std::mutex> hold(captureLock);
    capture = Capture{};
}

void StartAudioCapture() {
    // SDL's calls take the device's lock, which the mixing thread holds when
    // it takes captureLock: they are made without captureLock.
    const SDL_AudioDeviceID device = MixerDevice();
    if (device != 0) SDL_PauseAudioDevice(device, 1);
    {
        std::lock_guard<std::mutex> hold(captureLock);
        capture.samples.clear();
        capture.wanted = 0;
        capture.error.clear();
        capture.device = device;
        if (device == 0) {
            capture.error = "the mixer's device was not found";
            return;
        }
    }
    Mix_SetPostMix(CapturePostMix, nullptr);
    capture.running = true;
}

void StopAudioCapture() {
    Mix_SetPostMix(nullptr, nullptr);
    capture.running = false;
    std::lock_guard<std::mutex> hold(captureLock);
    // The mixer works in whole buffers; the capture ends with the last frame.
    if (long(capture.samples.size() / 2) > capture.wanted) capture.samples.resize(2 * capture.wanted);
}

}   // namespace kitimpl

void KitSetAudioCapture(bool on, KitCapturePart part) {
    if (kitimpl::kit.started) return;
    capture.on = on;
    capture.part = part;
    if (on) UseDiskDriver();
}

void KitAdvanceAudioCapture() {
    if (!capture.running) return;
    long want = long(kitimpl::kit.presentedFrames) * kFramesPerGameFrame;
    {
        std::lock_guard<std::mutex> hold(captureLock);
        capture.wanted = want;
        if (long(capture.samples.size() / 2) >= want) return;
    }
    SDL_PauseAudioDevice(capture.device, 0);
    std::unique_lock<std::mutex> hold(captureLock);
    bool mixed = captureMixed.wait_for(hold, std::chrono::seconds(60),
                                       [&] { return long(capture.samples.size() / 2) >= capture.wanted; });
    if (!mixed) {
        capture.error = "the mixer stopped mixing";
        capture.running = false;
    }
}

KitCapturedAudio KitTakeCapturedAudio() {
    std::lock_guard<std::mutex> hold(captureLock);
    KitCapturedAudio taken;
    taken.samples.swap(capture.samples);
    taken.error = capture.error;
    if (capture.on && taken.samples.empty() && taken.error.empty()) taken.error = "no mixer was opened";
    capture.error.clear();
    return taken;
}

KitAudioLevel KitMeasureAudioFile(const char* path, double seconds) {
    KitAudioLevel level;
    std::string file = path;
    level.midi = file.size() > 4 && file.substr(file.size() - 4) == ".mid";
    if (level.midi) {
        // Tunes are synthesised by the kit itself, as the game plays them.
        const std::string font = kitimpl::FindSoundFont();
        std::vector<std::int16_t> samples;
        if (font.empty()) {
            level.error = "no soundfont";
        } else if (!kitimpl::RenderTuneOffline(file, font, kitimpl::MusicVolume(), long(seconds * 44100),
                                               samples)) {
            level.error = "the tune cannot be read or synthesised";
        } else {
            level.loaded = true;
            double energy = 0;
            for (std::int16_t sample : samples) {
                energy += double(sample) * sample;
                level.peak = std::max(level.peak, std::abs(int(sample)));
            }
            level.frames = long(samples.size() / 2);
            level.rms = level.frames ? std::sqrt(energy / (2.0 * level.frames)) : 0.0;
        }
        return level;
    }
    if (!OpenMixerOnce(level.error)) return level;
    Meter heard;
    // The disk driver mixes as fast as it can: hold it while the meter is reset
    // and the sound started, or a busy machine fills the meter with silence.
    const SDL_AudioDeviceID device = MixerDevice();
    if (Mix_Chunk* chunk = Mix_LoadWAV(path)) {
        level.loaded = true;
        SDL_PauseAudioDevice(device, 1);
        ResetMeter();
        const bool playing = Mix_PlayChannel(-1, chunk, 0) >= 0;
        SDL_PauseAudioDevice(device, 0);
        if (playing) {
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
