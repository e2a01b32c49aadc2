// The player's record and its template.
#pragma once

#include <cstdint>

// The player's states, as `state` holds them.
enum PlayerState : std::int32_t {
    kPlayerGround = 0,     // standing or running
    kPlayerAir = 1,        // jumping or falling
    kPlayerSpin = 2,       // thrown up by a spring, or out of a dash
    kPlayerTumble = 3,     // tripped, or out of a launch or a hover
    kPlayerLaunched = 4,   // thrown by a launcher
    kPlayerHover = 5,      // back at the respawn point
    kPlayerVortex = 6,     // caught in a vortex
    kPlayerDash = 7,       // dashing out of a vortex
    kPlayerOut = 8,        // put out, falling off the screen
};

struct PlayerRecord {
    std::int32_t state;   // a PlayerState
    std::int32_t jumpSpeed;
    std::int32_t vy;   // half pixels per frame, down positive
    std::int32_t maxRunSpeed;
    float vx;   // pixels per frame
    float runAccel;
    std::int32_t animFirst;
    std::int32_t animCount;
    std::int32_t standCount;
    std::int32_t runCount;
    std::int32_t jumpCount;
    std::int32_t standFirst;
    std::int32_t runFirst;
    std::int32_t jumpFirst;
    std::int32_t animFps;
    std::int32_t standFps;
    std::int32_t warpFps;
    std::int32_t jumpFps;
    std::uint8_t facingLeft;
    float spinAngle;
    std::int32_t stateTimer;
};

// The player's box in the tests against cells and items: half its width and
// half its height around (`playerX`, `playerY`).
struct PlayerBox {
    float halfWidth;
    float halfHeight;
};
// Against items, one-way platforms, crumble blocks and in the standing check.
inline constexpr PlayerBox kPlayerSlimBox{8.0f, 16.0f};
// Against solid cells and steps, launchers, time bonuses, vortices and traps.
inline constexpr PlayerBox kPlayerBodyBox{9.0f, 16.0f};
// As big as a cell, in the crush test of a grounded player whose own cell is
// solid.
inline constexpr PlayerBox kPlayerCrushBox{16.0f, 16.0f};

extern PlayerRecord Player;
extern const PlayerRecord playerTemplate;

// Puts the template into `Player`; the position (`playerX`, `playerY`) and
// `onGround` beside it live with the stage in progress.
void ResetPlayer();
