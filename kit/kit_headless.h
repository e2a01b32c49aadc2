// Controls of the kit for tools, tests and benchmarks only; the game never
// includes this header. Headless mode draws into an offscreen software target,
// takes its input from here, advances a virtual clock by 1000/60 ms per
// presented frame, opens no audio device (loads and plays are still recorded)
// and can record every kit call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Mode and set-up; call before StartKit.
void KitSetHeadless(bool on);
bool KitIsHeadless();
void KitSetSeed(std::uint32_t seed);   // headless random seed (default 1)

// Window mode run as headless mode runs, for tests that hold the window's
// pictures against headless ones: the clock advances 1000/60 ms per presented
// frame, random numbers follow KitSetSeed, input comes from KitSetKeyHeld and
// KitSetPadBits, no focus is waited for and frames are shown at once.
void KitSetScripted(bool on);

// Per-frame hooks, called by PumpMessages (before the frame) and by
// PresentFrame (after it). Either may be null.
using KitHook = void (*)(void* user);
void KitSetFrameHooks(KitHook beforeFrame, KitHook afterFrame, void* user);
void KitRequestClose();     // PumpMessages reports a closed window from now on
int KitPresentedFrames();   // frames presented since StartKit

// Scripted input (headless). Scan codes as IsKeyHeld takes them; Z is 44,
// X is 45, C is 46. Pad bits as GetPadBits(1) returns them.
void KitSetKeyHeld(int scanCode, bool held);
void KitReleaseAllKeys();
void KitSetPadBits(int bits);

// Virtual game controllers, for tests of the pad mapping and of plugging pads
// in and out. Once one is plugged in, GetPadBits reads controllers as in
// window mode (pad 1 = the first connected) instead of KitSetPadBits; changes
// are seen after the next PumpMessages. Buttons: 0x1 south, 0x2 east, 0x4
// west, 0x8 north, 0x10 d-pad down, 0x20 d-pad left, 0x40 d-pad right, 0x80
// d-pad up; the left stick from -32768 to 32767 (y grows downwards).
int KitPlugVirtualPad();   // an id, or -1 (call after StartKit)
void KitSetVirtualPad(int id, int buttons, int stickX, int stickY);
void KitUnplugVirtualPad(int id);

// Virtual clock (headless).
void KitSetTickMs(int ms);

// Rasterising: off keeps every call's effects on state and records but draws
// no pixels (for measuring the game's own cost).
void KitSetRasterise(bool on);

// Back buffer access.
std::uint32_t KitReadPixel(int x, int y);   // 0xRRGGBB
int KitSaveShot(const char* path);          // PNG of the back buffer; -1 on failure

// Call recording: every kit operation the program calls, with its arguments.
struct KitCall {
    std::string name;
    std::vector<double> args;   // numeric arguments in order (colours as their value)
    std::string text;           // the string argument, if any (path, text, formatted text)
};
void KitSetCallRecording(bool on);
const std::vector<KitCall>& KitRecordedCalls();
void KitClearRecordedCalls();
std::string KitFormatCall(const KitCall& call);   // "Name(a, b, \"text\")"

// Audio events, always recorded (cheap), in order: loads, plays, starts, halts.
struct KitAudioEvent {
    enum Kind { LoadSound, PlaySound, LoadMusic, StartMusic, HaltMusic } kind;
    int handle;         // the handle passed or returned (-1 for a failed load)
    std::string path;   // the path of the handle's file, when known
};
const std::vector<KitAudioEvent>& KitAudioEvents();
void KitClearAudioEvents();
bool KitIsMusicHandlePlaying(int handle);   // for tests: what IsMusicPlaying would say
bool KitMusicSounding();                    // window mode: whether the mixer plays music now

// Serves a file from memory instead of the disk (for fuzzers): OpenReadFile
// of `path` reads these bytes. Until KitResetForTests.
void KitSetMemoryFile(const char* path, const void* bytes, std::size_t size);

// Forget every handle and reset the kit to its program-start state (tests).
void KitResetForTests();

// Plays a WAV or MIDI file through the real mixer and the General MIDI
// soundfont with no sound card (SDL's disk driver into /dev/null) and
// measures what comes out: whether it loaded, the RMS and the peak of the
// 16-bit samples over the first `seconds` (the whole effect for a WAV). A
// track plays at the game's music level, an effect as its file holds it.
// For the asset tests; call it while the kit is not started.
struct KitAudioLevel {
    bool loaded = false;
    bool midi = false;
    double rms = 0.0;
    int peak = 0;
    long frames = 0;
    std::string error;
};
KitAudioLevel KitMeasureAudioFile(const char* path, double seconds);

// Listening to a headless run. With capture on (set before StartKit) the kit
// opens the game's mixer on SDL's disk driver instead of playing nothing:
// effects and music load, start and stop exactly as in the game, at the
// game's levels, and every sample the mixer makes is kept. The mixer runs in
// step with the frames: KitAdvanceAudioCapture mixes until the capture covers
// every frame presented so far (735 stereo frames at 44.1 kHz a frame), so a
// request made during a frame is heard from the mixer's next buffer on, as on
// a sound card. `part` mutes the music or the effects for a stem of the mix.
enum class KitCapturePart { All, Music, Effects };
void KitSetAudioCapture(bool on, KitCapturePart part = KitCapturePart::All);
void KitAdvanceAudioCapture();
struct KitCapturedAudio {
    std::vector<std::int16_t> samples;   // interleaved stereo, 44,100 frames a second
    std::string error;                   // why the capture is incomplete, if it is
};
KitCapturedAudio KitTakeCapturedAudio();   // after ShutdownKit; empties the capture
