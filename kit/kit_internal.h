// Shared state of the kit's parts. Only kit/*.cpp include this header; it is
// the one place besides them where SDL appears.
//
// The kit keeps one global record, `kit`, because the game's interface is a
// set of free functions over an implicit device. Each concern (window, images,
// text, audio, files, input) owns its slice of the record and resets it in its
// own Reset function, so KitResetForTests can put the whole kit back to its
// program-start state.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace kitimpl {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Handle ranges: each kind of handle lives in its own range, so a handle of
// one kind is "no handle" to every other operation. 0 and negatives are never
// handles.
constexpr int kImageBase = 0x01000000;
constexpr int kSoundBase = 0x02000000;
constexpr int kMusicBase = 0x03000000;
constexpr int kFileBase = 0x04000000;
constexpr int kRangeSize = 0x00ffffff;

// Index of a handle within its range, or -1 when it lies outside the range or
// past `count`.
inline int HandleIndex(int handle, int base, std::size_t count) {
    if (handle < base || handle >= base + kRangeSize) return -1;
    int index = handle - base;
    return index < static_cast<int>(count) ? index : -1;
}

struct KitState {
    // Set-up, before StartKit.
    std::string caption;
    bool windowed = false;
    bool headless = false;
    bool scripted = false;   // window mode with headless time, chance and input
    std::uint32_t seed = 1;

    // Running state.
    bool started = false;
    bool rasterise = true;
    bool closeRequested = false;
    int presentedFrames = 0;

    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;     // the 640x480 picture, in every mode
    SDL_Renderer* renderer = nullptr;   // software, over `surface`
    // A fill of the whole picture not yet painted (ClearTarget's black, or an
    // opaque full-screen rectangle): later drawings that cover part of the
    // picture opaquely leave that part of it unpainted.
    bool clearPending = false;
    std::uint32_t clearColor = 0xff000000u;
    SDL_Rect clearRect{0, 0, 640, 480};   // the part of the picture it still owes
    bool videoInit = false;
    int lockFd = -1;

    // Blending of later draws: SDL_BLENDMODE_NONE or _BLEND with this alpha.
    bool blend = false;
    int blendAlpha = 255;

    // Hooks and recording (headless tools).
    KitHook beforeFrame = nullptr;
    KitHook afterFrame = nullptr;
    void* hookUser = nullptr;
    bool recording = false;
    std::vector<KitCall> calls;
};

extern KitState kit;

// Drawing goes through the renderer only when there is one and pixels are
// wanted (headless tools may switch rasterising off).
inline bool CanDraw() { return kit.started && kit.renderer != nullptr && kit.rasterise; }

// Call recording. The numeric arguments are passed as doubles in order.
void Record(const char* name, std::initializer_list<double> args, const char* text = nullptr);
inline bool Recording() { return kit.recording; }

// Per-concern start-up, shutdown and reset to program-start values.
void StartClock();
void ResetClock();
void ResetInput();
void StartInput();
void StopInput();
void HandleInputEvent(const SDL_Event& event);
void ForgetTaps();
void PumpPadEvents();   // headless, with virtual pads plugged in
void ResetImages();
void FreeImages();
bool IsImageHandle(int handle);
void ResetText();
void FreeText();
void StartText();
void ResetAudio();
void StartAudio();
void StopAudio();

// A sound that stops or gives way fades out over this many frames (10 ms at
// the mixer's 44.1 kHz) instead of being cut between two samples, which clicks.
constexpr long kFadeFrames = 441;
// Scales `frames` frames of `channels` interleaved samples down the fade,
// `left` frames before its end (counted down here); silence once it is over.
void FadeDown(std::int16_t* samples, long frames, int channels, long& left);

// Tunes (music.cpp): a worker synthesises the tune asked for into memory
// ahead of the mixer's music hook, which plays it from there. A tune halted
// or replaced fades out over 10 ms; the next one starts after the fade.
struct Tune;
std::string FindSoundFont();   // the first General MIDI soundfont installed, or ""
std::shared_ptr<const Tune> MakeTune(std::vector<unsigned char> midi, double seconds, bool loops);
void StartTunes(const std::string& soundFont, int volume);           // the mixer is open
void StopTunes();                                                    // before it closes
void PlayTune(const std::shared_ptr<const Tune>& tune, bool wait);   // wait: rendered whole first
void HaltTune();
bool TuneSounding();   // the tune last played, not one fading out
// Offline: a tune's first `frames` stereo frames as the game plays it, looping.
bool RenderTuneOffline(const std::string& host, const std::string& soundFont, int volume, long frames,
                       std::vector<std::int16_t>& out);

// The mix, in steps of the mixer's full volume, 128. The music sits 6 dB
// down, so that it and the loudest effects together stay under full scale;
// the effects, levelled by the asset generator, 3 dB down, leaving room for
// a few of them at once, and still standing above the music.
constexpr int kMusicVolume = 64;    // -6 dB
constexpr int kEffectVolume = 91;   // -3 dB
// What a capture (see KitSetAudioCapture) mutes leaves its volume at 0.
int MusicVolume();
int EffectVolume();
// A headless run with capture on opens the mixer as the game does, on SDL's
// disk driver, and keeps what it mixes.
bool CapturingAudio();
void StartAudioCapture();   // the mixer is open
void StopAudioCapture();    // before the mixer closes
void ResetAudioCapture();   // capture off, nothing kept
void ResetFiles();
void StartLog();                  // starts Log.txt afresh
bool LogLine(const char* line);   // to Log.txt, else stderr: true when Log.txt took it
void ResetDraw();

// Paints a pending fill; every drawing calls it first. A drawing that will
// cover `covered` opaquely (clipped to the picture) leaves that box unpainted;
// when it covers exactly the pixels it writes (`exact`) and leaves one box of
// the fill, that box stays pending for the next drawing.
void SettleClear(const SDL_Rect* covered = nullptr, bool exact = false);

// A backdrop drawn whole and opaque waits, owed, for what is drawn over it.
// A drawing whose pixels depend on what lies beneath first has the owed
// backdrop paid inside its bounds (null: the whole picture, as before a
// present or a read); one that writes every pixel of a box opaquely covers
// it instead; a fill of the whole picture forgets what was owed.
void PayOwedBackdrop(const SDL_Rect* bounds = nullptr);
void CoverOwedBackdrop(const SDL_Rect& box);
void ForgetOwedBackdrop();

// Applies the current blend setting to the renderer's draw colour.
void SetShapeColor(KitColor color);

// Converts a path the game gives (backslashes as separators) to a host path.
std::string HostPath(const char* path);

// Writes an RGBA image (4 bytes a pixel, rows top to bottom) as PNG.
bool WritePng(const char* path, const std::uint8_t* rgba, int width, int height);

}   // namespace kitimpl
