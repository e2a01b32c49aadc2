// Keyboard and pad. The game asks by PC keyboard scan code and by the kit's
// pad bit mask; here both are met on physical keys (SDL scancodes, so the
// layout does not move them) and on SDL's game controller, which names the
// buttons by position whatever the pad's make.

#include <algorithm>
#include <cstdlib>

#include "kit/kit_internal.h"

namespace {

// Stick axes run from -32768 to 32767, so a left stick at x = -12000 passes this and sets the left
// bit, while x = -8000 does not.
constexpr int kDeadZone = 10000;   // of 32767: a resting stick drifts well below this

// Indexed by PC scan code (0 to 255); in headless or scripted mode KeyHeld reads only this table,
// never the SDL keyboard.
bool scriptedKeys[256];
// Keys pressed since the last PumpMessages: a tap shorter than a frame still
// counts as held for one frame instead of being lost between two looks.
bool tapped[SDL_NUM_SCANCODES];
// Returned by GetPadBits in headless or scripted mode until a virtual pad starts the controller
// subsystem.
int scriptedPad = 0;
// The one controller read as pad 1; null while none is open.
SDL_GameController* pad = nullptr;

// Virtual controllers plugged in by tests. Once one is plugged in, headless
// mode reads controllers as window mode does instead of the scripted bits.
struct VirtualPad {
    // SDL joystick instance ID, handed back to tests and used to find this entry again.
    int id;
    SDL_Joystick* joystick;
};
std::vector<VirtualPad> virtualPads;
bool headlessPads = false;   // the controller subsystem was started for them

// PC scan code (set 1, extended keys + 128) -> SDL scancode (physical key position).
SDL_Scancode MapScanCode(int code) {
    // Extended keys carry 128 on top of their second byte, so Up (extended 72) becomes 200. Any
    // code not listed gives UNKNOWN, which KeyHeld treats as not held.
    switch (code) {
    case 1: return SDL_SCANCODE_ESCAPE;
    case 2: return SDL_SCANCODE_1;
    case 3: return SDL_SCANCODE_2;
    case 4: return SDL_SCANCODE_3;
    case 5: return SDL_SCANCODE_4;
    case 6: return SDL_SCANCODE_5;
    case 7: return SDL_SCANCODE_6;
    case 8: return SDL_SCANCODE_7;
    case 9: return SDL_SCANCODE_8;
    case 10: return SDL_SCANCODE_9;
    case 11: return SDL_SCANCODE_0;
    case 14: return SDL_SCANCODE_BACKSPACE;
    case 15: return SDL_SCANCODE_TAB;
    case 16: return SDL_SCANCODE_Q;
    case 17: return SDL_SCANCODE_W;
    case 18: return SDL_SCANCODE_E;
    case 19: return SDL_SCANCODE_R;
    case 20: return SDL_SCANCODE_T;
    case 21: return SDL_SCANCODE_Y;
    case 22: return SDL_SCANCODE_U;
    case 23: return SDL_SCANCODE_I;
    case 24: return SDL_SCANCODE_O;
    case 25: return SDL_SCANCODE_P;
    case 28: return SDL_SCANCODE_RETURN;
    case 29: return SDL_SCANCODE_LCTRL;
    case 30: return SDL_SCANCODE_A;
    case 31: return SDL_SCANCODE_S;
    case 32: return SDL_SCANCODE_D;
    case 33: return SDL_SCANCODE_F;
    case 34: return SDL_SCANCODE_G;
    case 35: return SDL_SCANCODE_H;
    case 36: return SDL_SCANCODE_J;
    case 37: return SDL_SCANCODE_K;
    case 38: return SDL_SCANCODE_L;
    case 42: return SDL_SCANCODE_LSHIFT;
    case 44: return SDL_SCANCODE_Z;
    case 45: return SDL_SCANCODE_X;
    case 46: return SDL_SCANCODE_C;
    case 47: return SDL_SCANCODE_V;
    case 48: return SDL_SCANCODE_B;
    case 49: return SDL_SCANCODE_N;
    case 50: return SDL_SCANCODE_M;
    case 54: return SDL_SCANCODE_RSHIFT;
    case 56: return SDL_SCANCODE_LALT;
    case 57: return SDL_SCANCODE_SPACE;
    case 59: return SDL_SCANCODE_F1;
    case 60: return SDL_SCANCODE_F2;
    case 61: return SDL_SCANCODE_F3;
    case 62: return SDL_SCANCODE_F4;
    case 63: return SDL_SCANCODE_F5;
    case 64: return SDL_SCANCODE_F6;
    case 65: return SDL_SCANCODE_F7;
    case 66: return SDL_SCANCODE_F8;
    case 67: return SDL_SCANCODE_F9;
    case 68: return SDL_SCANCODE_F10;
    case 87: return SDL_SCANCODE_F11;
    case 88: return SDL_SCANCODE_F12;
    case 156: return SDL_SCANCODE_KP_ENTER;
    case 157: return SDL_SCANCODE_RCTRL;
    case 184: return SDL_SCANCODE_RALT;
    case 199: return SDL_SCANCODE_HOME;
    case 200: return SDL_SCANCODE_UP;
    case 201: return SDL_SCANCODE_PAGEUP;
    case 203: return SDL_SCANCODE_LEFT;
    case 205: return SDL_SCANCODE_RIGHT;
    case 207: return SDL_SCANCODE_END;
    case 208: return SDL_SCANCODE_DOWN;
    case 209: return SDL_SCANCODE_PAGEDOWN;
    case 210: return SDL_SCANCODE_INSERT;
    case 211: return SDL_SCANCODE_DELETE;
    default: return SDL_SCANCODE_UNKNOWN;
    }
}

bool KeyHeld(int code) {
    // Guards the 256-entry scriptedKeys table.
    if (code < 0 || code > 255) return false;
    // Checked before started, so scripted keys answer even when SDL was never started.
    if (kitimpl::kit.headless || kitimpl::kit.scripted) return scriptedKeys[code];
    if (!kitimpl::kit.started) return false;
    SDL_Scancode scancode = MapScanCode(code);
    if (scancode == SDL_SCANCODE_UNKNOWN) return false;
    // A tap stays held until ForgetTaps clears it, even after SDL's state shows the key released.
    return tapped[scancode] || SDL_GetKeyboardState(nullptr)[scancode] != 0;
}

// Pad 1 is the first connected controller; when it goes, the next one that is
// still connected takes its place.
void OpenFirstPad() {
    // Leaves an open pad in place; a second controller added later does not replace it.
    if (pad) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        // Skips joysticks that SDL has no game-controller mapping for.
        if (!SDL_IsGameController(i)) continue;
        pad = SDL_GameControllerOpen(i);
        // If opening fails, the loop goes on to the next index.
        if (pad) return;
    }
}

void ClosePad() {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
}

int RealPadBits() {
    if (!pad) return 0;
    auto button = [](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    int bits = 0;
    // Bits are 0x1 down, 0x2 left, 0x4 right and 0x8 up. SDL's Y axis grows downward, so y = 20000
    // sets 0x1 as the d-pad down button would.
    if (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > kDeadZone) bits |= 0x1;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -kDeadZone) bits |= 0x2;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > kDeadZone) bits |= 0x4;
    if (button(SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -kDeadZone) bits |= 0x8;
    if (button(SDL_CONTROLLER_BUTTON_A)) bits |= 0x10;   // south: button 1
    if (button(SDL_CONTROLLER_BUTTON_B)) bits |= 0x20;   // east: button 2
    if (button(SDL_CONTROLLER_BUTTON_X)) bits |= 0x40;   // west: button 3
    return bits;
}

}   // namespace

namespace kitimpl {

void ResetInput() {
    // Clears scripted keys, taps and pad bits, but leaves the real and virtual controllers open.
    for (bool& key : scriptedKeys) key = false;
    ForgetTaps();
    scriptedPad = 0;
}

void StartInput() {
    // Headless mode opens no controller here; virtual pads reach one through PumpPadEvents.
    if (!kit.headless) OpenFirstPad();
}

void StopInput() {
    ClosePad();
    // Closes the test's handle, then detaches the device whose instance ID matches.
    for (VirtualPad& virtualPad : virtualPads) {
        SDL_JoystickClose(virtualPad.joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == virtualPad.id) SDL_JoystickDetachVirtual(i);
    }
    virtualPads.clear();
    // Quits the subsystem only when KitPlugVirtualPad started it.
    if (headlessPads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    headlessPads = false;
}

void PumpPadEvents() {
    // Runs only after a virtual pad started the subsystem in headless mode; it drains the queue so
    // add and remove events reach HandleInputEvent.
    if (!headlessPads) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleInputEvent(event);
}

void ForgetTaps() {
    for (bool& tap : tapped) tap = false;
}

void HandleInputEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        // Bounds check before indexing tapped.
        if (event.key.keysym.scancode < SDL_NUM_SCANCODES) tapped[event.key.keysym.scancode] = true;
    } else if (event.type == SDL_CONTROLLERDEVICEADDED) {
        // Does nothing while a pad is already open.
        OpenFirstPad();
    } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        // Only the removal of the open pad matters; the next connected controller then takes its
        // place.
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == event.cdevice.which) {
            ClosePad();
            OpenFirstPad();
        }
    }
}

}   // namespace kitimpl

using namespace kitimpl;

int IsKeyHeld(int scanCode) {
    // The call is recorded before the key is read.
    if (Recording()) Record("IsKeyHeld", {double(scanCode)});
    return KeyHeld(scanCode) ? 1 : 0;
}

int GetPadBits(int kind) {
    if (Recording()) Record("GetPadBits", {double(kind)});
    // Kind 1 gives the pad alone; 0x1001 also maps keyboard Z and X onto buttons 1 and 2. Any
    // other kind gives 0.
    if (kind != 1 && kind != 0x1001) return 0;
    // Scripted bits are used unless headless mode has started the controller subsystem for virtual
    // pads.
    int bits = (kit.headless || kit.scripted) && !headlessPads ? scriptedPad
                                                               : (kit.started ? RealPadBits() : 0);
    if (kind == 0x1001) {
        if (KeyHeld(44)) bits |= 0x10;   // Z
        if (KeyHeld(45)) bits |= 0x20;   // X
    }
    return bits;
}

void KitSetKeyHeld(int scanCode, bool held) {
    // Codes outside 0 to 255 are ignored.
    if (scanCode >= 0 && scanCode < 256) scriptedKeys[scanCode] = held;
}

// Taps already gathered from SDL events are kept.
void KitReleaseAllKeys() {
    for (bool& key : scriptedKeys) key = false;
}

void KitSetPadBits(int bits) { scriptedPad = bits; }

int KitPlugVirtualPad() {
    // Returns -1 on every failure; otherwise it returns the instance ID that the other Kit pad
    // calls take.
    if (!kit.started) return -1;
    // Headless mode starts the controller subsystem on the first plug, and StopInput quits it
    // again.
    if (kit.headless && !headlessPads) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return -1;
        headlessPads = true;
    }
    // Gives the device every controller axis and button and no hats, so SDL can treat it as a game
    // controller.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!joystick) return -1;
    int id = SDL_JoystickInstanceID(joystick);
    virtualPads.push_back(VirtualPad{id, joystick});
    return id;
}

// An id that matches no plugged pad changes nothing.
void KitSetVirtualPad(int id, int buttons, int stickX, int stickY) {
    for (VirtualPad& virtualPad : virtualPads) {
        if (virtualPad.id != id) continue;
        const SDL_GameControllerButton order[] = {
            SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
            SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
            SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,
            SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_UP,
        };
        // Bit i presses order[i]. This layout differs from the pad bits: buttons = 0x11 presses A
        // and d-pad down, which GetPadBits reports as 0x10 | 0x1.
        for (int i = 0; i < 8; ++i)
            SDL_JoystickSetVirtualButton(virtualPad.joystick, order[i], (buttons >> i) & 1);
        // Clamping keeps the Sint16 cast from wrapping, so 40000 becomes 32767 (full right) rather
        // than a negative value.
        SDL_JoystickSetVirtualAxis(virtualPad.joystick, SDL_CONTROLLER_AXIS_LEFTX,
                                   static_cast<Sint16>(std::clamp(stickX, -32768, 32767)));
        SDL_JoystickSetVirtualAxis(virtualPad.joystick, SDL_CONTROLLER_AXIS_LEFTY,
                                   static_cast<Sint16>(std::clamp(stickY, -32768, 32767)));
    }
}

void KitUnplugVirtualPad(int id) {
    // Returns right after erase, so the now-invalid iterator is never advanced.
    for (auto it = virtualPads.begin(); it != virtualPads.end(); ++it) {
        if (it->id != id) continue;
        SDL_JoystickClose(it->joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        virtualPads.erase(it);
        return;
    }
}
