// The player's record, its template and the position beside it.
#pragma once

#include <cstdint>

struct PlayerRecord {
    std::int32_t state;        // 0 ground, 1 air, 2 spin, 3 tumble, 4 launched,
                               // 5 respawn hover, 6 vortex, 7 dash, 8 out
    std::int32_t jumpSpeed;
    std::int32_t vy;           // half pixels per frame, down positive
    std::int32_t maxRunSpeed;
    float vx;                  // pixels per frame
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

extern PlayerRecord Player;
extern const PlayerRecord playerTemplate;

extern float playerX, playerY;
extern std::uint8_t onGround;

void ResetPlayer();
void ResetPlayerGlobals();
