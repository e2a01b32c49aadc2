// Controls for tools and tests: headless mode, frame hooks, the back buffer,
// call recording and the reset to program-start state.

#include <cmath>
#include <cstdio>

#include "kit/kit_internal.h"

using namespace kitimpl;

namespace kitimpl {

// Appends one KitCall to kit.calls. The text stays empty when `text` is null. Callers check
// Recording() first, so nothing is stored while recording is off.
void Record(const char* name, std::initializer_list<double> args, const char* text) {
    KitCall call;
    call.name = name;
    call.args.assign(args.begin(), args.end());
    if (text) call.text = text;
    kit.calls.push_back(std::move(call));
}

}   // namespace kitimpl

namespace {

// The back buffer as RGBA bytes, rows top to bottom.
bool ReadBackBuffer(std::vector<std::uint8_t>& rgba) {
    // Before reading, the pending clear is settled and any owed backdrop is painted, so the bytes
    // show everything drawn so far.
    if (!kit.started || !kit.renderer) return false;
    SettleClear();
    PayOwedBackdrop();
    rgba.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4);
    return SDL_RenderReadPixels(kit.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(),
                                kScreenWidth * 4) == 0;
}

}   // namespace

// Ignored once the kit has started: the mode is fixed at start-up.
void KitSetHeadless(bool on) {
    if (!kit.started) kit.headless = on;
}

bool KitIsHeadless() { return kit.headless; }

void KitSetScripted(bool on) {
    if (!kit.started) kit.scripted = on;
}

void KitSetFrameHooks(KitHook beforeFrame, KitHook afterFrame, void* user) {
    kit.beforeFrame = beforeFrame;
    kit.afterFrame = afterFrame;
    kit.hookUser = user;
}

void KitRequestClose() { kit.closeRequested = true; }

int KitPresentedFrames() { return kit.presentedFrames; }

void KitSetRasterise(bool on) { kit.rasterise = on; }

std::uint32_t KitReadPixel(int x, int y) {
    // Coordinates off the picture, or a kit that has not started, give 0.
    if (!kit.started || !kit.renderer || x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
    SettleClear();
    PayOwedBackdrop();
    // Queued renderer shapes are flushed so the surface holds them before its pixels are read.
    SDL_RenderFlush(kit.renderer);
    auto* row = static_cast<const std::uint8_t*>(kit.surface->pixels) + y * kit.surface->pitch;
    // Only the low 24 bits are kept, so the top byte never reaches the caller.
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
}

int KitSaveShot(const char* path) {
    std::vector<std::uint8_t> rgba;
    if (!path || !ReadBackBuffer(rgba)) return -1;
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;   // the picture is opaque
    if (!WritePng(path, rgba.data(), kScreenWidth, kScreenHeight)) {
        KitLog("KitSaveShot: cannot write %s", path);
        return -1;
    }
    return 0;
}

void KitSetCallRecording(bool on) { kit.recording = on; }

const std::vector<KitCall>& KitRecordedCalls() { return kit.calls; }

void KitClearRecordedCalls() { kit.calls.clear(); }

std::string KitFormatCall(const KitCall& call) {
    std::string out = call.name + "(";
    char number[32];
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        double value = call.args[i];
        // Whole values below 1e15 print without a fraction, for example 3.0 as "3"; others use
        // %.9g, so 0.25 prints as "0.25".
        if (value == std::floor(value) && std::fabs(value) < 1e15)
            std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value));
        else std::snprintf(number, sizeof number, "%.9g", value);
        if (i) out += ", ";
        out += number;
    }
    if (!call.text.empty()) {
        // The text comes last and quoted: OpenReadFile with argument 0 and text a.dat formats as
        // OpenReadFile(0, "a.dat").
        if (!call.args.empty()) out += ", ";
        out += "\"" + call.text + "\"";
    }
    return out + ")";
}

void KitResetForTests() {
    bool recording = kit.recording;
    kit.recording = false;   // the shutdown is no call of the program's
    if (kit.started) ShutdownKit();
    kit.recording = recording;
    ResetAudio();
    ResetText();
    ResetImages();
    ResetFiles();
    ResetInput();
    ResetClock();
    ResetDraw();
    // The kit state is replaced last, after the shutdown and every subsystem reset, so the
    // recorded calls and the flags go back to their defaults too.
    kit = KitState{};
}
