// The legend of cell kinds: one row a kind, and everything else about cells
// (which block the player, which the visit acts on, how each is drawn) is
// read from it. tools/stagesearch/make_maps.py and tests/stages_test.sh read
// the rows of this file as text, so keep one row a line in the form below.
#pragma once

#include <array>
#include <cstdint>

// What the visit (or, for a solid cell, a landing on it) does.
enum class CellRule : std::uint8_t {
    None,
    Crumble,          // cracks once stood on, breaks once left; a dash breaks it
    Spring,           // a landing throws the player up
    HighSpring,       // the same, higher
    BoostRight,       // a landing sets the run speed to the right
    BoostLeft,        // the same, to the left
    SpeedFloor,       // each frame stood on adds to the run speed
    OneWay,           // carries a player coming down; Down drops through
    Step,             // a step the player collides with without it being solid
    WarpEntry,        // catches the player and holds it spinning
    WarpPipe,         // below an entry: sends the player to the stage's other pipe
    Launcher,         // throws the player the way its digit points on a keypad
    TimeBonus,        // adds time, taken once
    Star,             // counts one star, taken once
    Checkpoint,       // saves the stage and the respawn point, taken once
    Vortex,           // catches the player, stopped, until it dashes out
    CarryingVortex,   // the same, keeping the player's speed
    Goal,             // ends the stage
    Peel,             // a banana peel that trips the player
    Trap,             // puts the player out
};

// How the stage picture draws a cell; `tile` picks the picture on its sheet.
enum class CellLook : std::uint8_t {
    None,            // nothing (a peel lying there is still drawn)
    Ground,          // block sheet; the plain ground the stage rules build walls of
    Block,           // block sheet
    Crumble,         // block sheet, with the crack over it
    Launcher,        // block sheet, with the arrow of its digit over it
    MirroredBlock,   // block sheet, mirrored
    HalfStep,        // the tile of the cell below it
    WarpEntry,       // object sheet, at twice the size
    Bonus,           // object sheet, under a peel
    Star,            // object sheet, four frames from `tile` on
    Marker,          // object sheet, over a peel
    KeySign,         // key sheet, over a peel
    Vortex,          // object sheet, over all cells, turning
};

struct CellKind {
    char cell;
    bool solid;   // blocks the player
    CellRule rule;
    CellLook look;
    std::uint8_t tile;
    bool madeInPlay;   // only play turns a cell into it; no map needs to hold it
};

// clang-format off
inline constexpr CellKind kCellKinds[] = {
//   cell solid  rule                      look                     tile  made in play
    {'.', false, CellRule::None,           CellLook::None,           0, false},  // open air
    {'0', true,  CellRule::None,           CellLook::None,           0, false},  // invisible wall
    {'A', false, CellRule::None,           CellLook::None,           0, false},  // the start
    {'B', true,  CellRule::Crumble,        CellLook::Crumble,       21, false},  // crumble block
    {'C', true,  CellRule::Crumble,        CellLook::Block,         10, true},   // crumble block, cracked
    {'D', true,  CellRule::Spring,         CellLook::Block,         11, false},  // spring
    {'E', true,  CellRule::HighSpring,     CellLook::Block,         12, false},  // high spring
    {'F', false, CellRule::None,           CellLook::Block,         13, true},   // crumble block, broken
    {'G', false, CellRule::OneWay,         CellLook::Block,         14, false},  // one-way platform
    {'H', true,  CellRule::None,           CellLook::Ground,         0, false},  // ground
    {'I', true,  CellRule::None,           CellLook::Ground,         1, false},  // ground
    {'J', true,  CellRule::None,           CellLook::Ground,         2, false},  // ground
    {'K', true,  CellRule::None,           CellLook::Ground,         3, false},  // ground
    {'L', true,  CellRule::None,           CellLook::Ground,         4, false},  // ground
    {'M', true,  CellRule::None,           CellLook::Ground,         5, false},  // ground
    {'P', false, CellRule::None,           CellLook::KeySign,        0, false},  // sign: the jump key (Z)
    {'Q', false, CellRule::None,           CellLook::KeySign,        1, false},  // sign: the X key
    {'R', false, CellRule::None,           CellLook::KeySign,        2, false},  // sign: left arrow
    {'S', false, CellRule::None,           CellLook::KeySign,        3, false},  // sign: right arrow
    {'T', false, CellRule::None,           CellLook::KeySign,        4, false},  // sign: down arrow
    {'U', false, CellRule::None,           CellLook::KeySign,        5, false},  // sign: the Space bar
    {'X', false, CellRule::Vortex,         CellLook::Vortex,         8, false},  // vortex
    {'Y', false, CellRule::CarryingVortex, CellLook::Vortex,        11, false},  // carrying vortex
    {'Z', false, CellRule::Goal,           CellLook::Marker,         7, false},  // goal
    {'a', false, CellRule::Step,           CellLook::HalfStep,       0, false},  // half step
    {'b', false, CellRule::Step,           CellLook::None,           0, false},  // invisible step
    {'c', false, CellRule::Star,           CellLook::Star,           1, false},  // star
    {'d', false, CellRule::Checkpoint,     CellLook::Marker,         9, false},  // checkpoint
    {'e', false, CellRule::Peel,           CellLook::None,           0, false},  // banana peel
    {'f', false, CellRule::TimeBonus,      CellLook::Bonus,         10, false},  // time bonus
    {'g', false, CellRule::Trap,           CellLook::Block,          7, false},  // trap
    {'h', true,  CellRule::SpeedFloor,     CellLook::Block,          8, false},  // speed floor
    {'<', true,  CellRule::BoostLeft,      CellLook::MirroredBlock, 20, false},  // boost floor, left
    {'>', true,  CellRule::BoostRight,     CellLook::Block,         20, false},  // boost floor, right
    {'1', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher, down left
    {'2', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher, down
    {'3', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher, down right
    {'4', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher, left
    {'5', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher that holds
    {'6', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher, right
    {'7', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher, up left
    {'8', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher, up
    {'9', false, CellRule::Launcher,       CellLook::Launcher,      15, false},  // launcher, up right
    {'!', false, CellRule::WarpEntry,      CellLook::WarpEntry,      8, false},  // warp entry
    {'#', false, CellRule::WarpPipe,       CellLook::None,           0, false},  // warp pipe
};
// clang-format on

inline constexpr unsigned char kAirCell = '.';
inline constexpr unsigned char kStartCell = 'A';
// The crumble block's life: whole, cracked once stood on, broken once left.
inline constexpr unsigned char kCrumbleWhole = 'B';
inline constexpr unsigned char kCrumbleCracked = 'C';
inline constexpr unsigned char kCrumbleBroken = 'F';

// Every byte's row; a byte the legend does not name is open air that nothing
// draws.
inline constexpr std::array<CellKind, 256> kKindOfByte = [] {
    std::array<CellKind, 256> kinds{};
    for (int b = 0; b < 256; ++b) {
        kinds[b] = CellKind{static_cast<char>(b), false, CellRule::None, CellLook::None, 0, false};
    }
    for (const CellKind& kind : kCellKinds) kinds[static_cast<unsigned char>(kind.cell)] = kind;
    return kinds;
}();

constexpr const CellKind& KindOf(unsigned char cell) { return kKindOfByte[cell]; }
constexpr CellRule RuleOf(unsigned char cell) { return kKindOfByte[cell].rule; }
constexpr CellLook LookOf(unsigned char cell) { return kKindOfByte[cell].look; }
constexpr bool IsSolid(unsigned char cell) { return kKindOfByte[cell].solid; }

// The first row with this rule: for the rules that one kind alone has (the
// goal, the star, the checkpoint, the time bonus), that kind.
constexpr const CellKind& KindWithRule(CellRule rule) {
    for (const CellKind& kind : kCellKinds) {
        if (kind.rule == rule) return kind;
    }
    return kCellKinds[0];
}

// Each character once.
static_assert(
    [] {
        bool seen[256] = {};
        for (const CellKind& kind : kCellKinds) {
            const auto b = static_cast<unsigned char>(kind.cell);
            if (seen[b]) return false;
            seen[b] = true;
        }
        return true;
    }(),
    "a cell character stands twice in the legend");
