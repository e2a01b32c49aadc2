// Keys and pad bits as the game reads them, from scripted input.

#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {

// Each test starts from a reset, headless, started kit and resets again after, so held keys, pad
// bits and plugged virtual pads never carry into the next test.
class KitInput : public ::testing::Test {
protected:
    void SetUp() override {
        KitResetForTests();
        KitSetHeadless(true);
        // ASSERT_EQ inside SetUp stops the test before its body if StartKit returns anything but
        // 0.
        ASSERT_EQ(StartKit(), 0);
    }
    void TearDown() override { KitResetForTests(); }
};

// GetPadBits(1) reports only the pad bits, while 0x1001 also ORs in the keyboard, with Z as 0x10
// and X as 0x20. For example, pad 0x40 with Z gives 0x50, and pad 0x10 with Z stays 0x10 because
// the bits coincide.
TEST_F(KitInput, PadBitsForEachKind) {
    constexpr int kZ = 44, kX = 45, kC = 46;
    struct Case {
        const char* name;
        int pad;
        std::vector<int> keys;
        int kind1;      // GetPadBits(1)
        int kind1001;   // GetPadBits(0x1001)
    } cases[] = {
        {"nothing", 0, {}, 0, 0},
        {"Z alone", 0, {kZ}, 0, 0x10},
        {"X alone", 0, {kX}, 0, 0x20},
        {"Z and X", 0, {kZ, kX}, 0, 0x30},
        {"C is no button", 0, {kC}, 0, 0},
        {"arrows are not in the pad mask", 0, {200, 203, 205, 208}, 0, 0},
        {"pad directions", 0x1 | 0x2 | 0x4 | 0x8, {}, 0xf, 0xf},
        {"pad buttons 1 to 3", 0x10 | 0x20 | 0x40, {}, 0x70, 0x70},
        {"pad button 3 with Z", 0x40, {kZ}, 0x40, 0x50},
        {"pad button 1 and Z overlap", 0x10, {kZ}, 0x10, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys are released and pad bits set again for every case, because the later cases expect
        // exactly their own pad value and keys.
        KitReleaseAllKeys();
        KitSetPadBits(c.pad);
        for (int key : c.keys) KitSetKeyHeld(key, true);
        EXPECT_EQ(GetPadBits(1), c.kind1);
        EXPECT_EQ(GetPadBits(0x1001), c.kind1001);
    }
    // The pad bits and Z held here stay set after the loop, yet kind 2 still reads 0.
    KitSetPadBits(0x1f);
    KitSetKeyHeld(kZ, true);
    EXPECT_EQ(GetPadBits(2), 0);   // only pad 1 exists here
}

// South, east and west give 0x10, 0x20 and 0x40, and d-pad or stick give 0x1 down, 0x2 left, 0x4
// right and 0x8 up. A stick at ±6000 stays inside the dead zone, while 25000/-25000 sets both
// right and up.
TEST_F(KitInput, ControllerButtonsAndStickGiveThePadBits) {
    int pad = KitPlugVirtualPad();
    ASSERT_GE(pad, 0);
    constexpr int kSouth = 0x1, kEast = 0x2, kWest = 0x4, kNorth = 0x8;
    constexpr int kDown = 0x10, kLeft = 0x20, kRight = 0x40, kUp = 0x80;
    struct Case {
        const char* name;
        int buttons, x, y;
        int bits;
    } cases[] = {
        {"at rest", 0, 0, 0, 0},
        {"south is button 1", kSouth, 0, 0, 0x10},
        {"east is button 2", kEast, 0, 0, 0x20},
        {"west is button 3", kWest, 0, 0, 0x40},
        {"north is no button the game reads", kNorth, 0, 0, 0},
        {"d-pad down", kDown, 0, 0, 0x1},
        {"d-pad left", kLeft, 0, 0, 0x2},
        {"d-pad right", kRight, 0, 0, 0x4},
        {"d-pad up", kUp, 0, 0, 0x8},
        {"stick left", 0, -30000, 0, 0x2},
        {"stick right", 0, 30000, 0, 0x4},
        {"stick up", 0, 0, -30000, 0x8},
        {"stick down", 0, 0, 30000, 0x1},
        {"stick diagonal", 0, 25000, -25000, 0x4 | 0x8},
        {"stick drift stays in the dead zone", 0, 6000, -6000, 0},
        {"everything at once", kSouth | kEast | kWest | kLeft, 0, 30000, 0x70 | 0x2 | 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitSetVirtualPad(pad, c.buttons, c.x, c.y);
        // The virtual pad's new state reaches GetPadBits only after the messages are pumped.
        PumpMessages();
        EXPECT_EQ(GetPadBits(1), c.bits);
    }
}

TEST_F(KitInput, PadsMayBePluggedInAndOutAtAnyTime) {
    int first = KitPlugVirtualPad();
    int second = KitPlugVirtualPad();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    KitSetVirtualPad(first, 0x1, 0, 0);    // south: 0x10
    KitSetVirtualPad(second, 0x2, 0, 0);   // east: 0x20
    PumpMessages();
    // With two pads connected, pad 1 follows the earliest plugged one still present.
    EXPECT_EQ(GetPadBits(1), 0x10);   // pad 1 is the first connected
    KitUnplugVirtualPad(first);
    PumpMessages();
    EXPECT_EQ(GetPadBits(1), 0x20);   // the other one takes its place
    KitUnplugVirtualPad(second);
    PumpMessages();
    EXPECT_EQ(GetPadBits(1), 0);
    // Scan code 44 is Z, which is read through 0x1001 even with no pad connected.
    KitSetKeyHeld(44, true);
    EXPECT_EQ(GetPadBits(0x1001), 0x10);   // the keyboard still counts
    int again = KitPlugVirtualPad();
    KitSetVirtualPad(again, 0x4, 0, 0);
    PumpMessages();
    EXPECT_EQ(GetPadBits(1), 0x40);
    // The replugged pad's west (0x40) ORed with Z (0x10) gives 0x50.
    EXPECT_EQ(GetPadBits(0x1001), 0x50);
}

TEST_F(KitInput, KeysHeldByScanCode) {
    // Each code is held alone in turn, and every other listed code must still read 0.
    const int codes[] = {1, 57, 59, 60, 200, 203, 205, 208, 44, 45, 46};
    for (int code : codes) {
        SCOPED_TRACE(code);
        KitReleaseAllKeys();
        EXPECT_EQ(IsKeyHeld(code), 0);
        KitSetKeyHeld(code, true);
        EXPECT_EQ(IsKeyHeld(code), 1);
        for (int other : codes) {
            if (other != code) {
                EXPECT_EQ(IsKeyHeld(other), 0) << other;
            }
        }
        KitSetKeyHeld(code, false);
        EXPECT_EQ(IsKeyHeld(code), 0);
    }
    // Codes outside 0 to 255 read as not held.
    EXPECT_EQ(IsKeyHeld(-1), 0);
    EXPECT_EQ(IsKeyHeld(256), 0);
}

}   // namespace
