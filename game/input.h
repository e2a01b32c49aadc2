// The input record: the frame's held flags and the latches of the edge rule,
// and the kit's codes of the keys the game reads.
#pragma once

#include <cstdint>

// Kit key codes: PC keyboard scan codes (set 1, extended keys + 128).
enum : int {
    kKeyEscape = 1,
    kKeySpace = 57,
    kKeyF1 = 59,
    kKeyF2 = 60,
    kKeyUp = 200,
    kKeyLeft = 203,
    kKeyRight = 205,
    kKeyDown = 208,
};

struct InputState {
    int keyPadBits = 0;   // pad 1 merged with the keyboard map (Z 0x10, X 0x20)
    int padBits = 0;      // pad 1 alone

    // Held flags, recomputed at the start of every frame.
    std::uint8_t jumpHeld = 0, backHeld = 0, rightHeld = 0, leftHeld = 0, upHeld = 0, downHeld = 0;

    // Latches of the edge rule; they survive scene changes.
    std::uint8_t jumpLatch = 0, upLatch = 0, downLatch = 0, rightLatch = 0, leftLatch = 0;
};

extern InputState input;
