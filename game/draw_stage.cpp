#include "draw_stage.h"

#include <cstdint>

#include "hud.h"
#include "kit/kit.h"
#include "media.h"
#include "player.h"
#include "stage_map.h"
#include "state.h"

int particleTimer[kParticles];
ParticlePoint particlePos[kParticles];
double backSpinAngle = 0.0;

void SpawnParticle(float x, float y) {
    for (int i = 0; i < kParticles; ++i) {
        if (particleTimer[i] == 0) {
            particleTimer[i] = 1;
            particlePos[i] = ParticlePoint{x, y};
            return;
        }
    }
}

namespace {

// A world coordinate on the screen: the difference in single precision,
// cut toward zero.
inline int ScreenX(float worldX) { return static_cast<int>(worldX - cameraX); }
inline int ScreenY(float worldY) { return static_cast<int>(worldY - cameraY); }

inline void DrawTile(int x, int y, int handle) { DrawImageRotated(x, y, 1.0, 0.0, handle, 1, 0); }

// Launcher arrows, as multiples of pi/4 in single precision.
float LauncherArrowAngle(unsigned char c) {
    switch (c) {
        case '8': return 6.283185f;
        case '9': return 0.7853981f;
        case '6': return 1.5707963f;
        case '3': return 2.3561945f;
        case '2': return 3.1415925f;
        case '1': return 3.9269905f;
        case '4': return 4.712389f;
        case '7': return -0.7853981f;
        default: return 0.0f;
    }
}

void DrawBackground() {
    if (backgroundKind >= 0 && backgroundKind <= 3) {
        // A quarter of the camera's speed, starting over every 2,560 px; the
        // remainder keeps the sign of a negative camera.
        const int l = static_cast<int>(cameraX * 0.25f) % 640;
        DrawImageRotated(320 - l, 240, 2.0, 0.0, backImages[backgroundKind], 1, 0);
        DrawImageRotated(960 - l, 240, 2.0, 0.0, backImages[backgroundKind], 1, 0);
    } else if (backgroundKind == 4) {
        DrawRect(0, 0, 640, 480, MakeColor(11, 0, 23), 1);
        backSpinAngle += 0.005;
        DrawImageRotated(320, 240, 3.0, backSpinAngle, backImages[4], 1, 0);
    } else if (backgroundKind == 5) {
        DrawRect(0, 0, 640, 480, MakeColor(0, 0, 0), 1);
        if (RandomUpTo(90) == 1) {
            const int r = RandomUpTo(8);
            if (r <= 6) PlaySoundSlot(kSoundAmbientFirst + r);
        }
    }
    // Any other kind, negative ones too, has no picture of its own: the sky
    // stays (backImages has only the five pictures).
}

void DrawCell(int column, int row, int starFrame) {
    const int index = CellIndex(column, row);
    const unsigned char c = stageMap[index];
    const int x = ScreenX(cellPos[index].x);
    const int y = ScreenY(cellPos[index].y);

    if (c == '!') {
        DrawImageRotated(x, y, 2.0, 0.0, objectImages[8], 1, 0);
    } else if (c >= 'H' && c <= 'M') {
        DrawTile(x, y, blockImages[c - 'H']);
    } else if (c == 'B') {
        DrawTile(x, y, blockImages[21]);
        DrawTile(x, y, blockImages[10]);
    } else if (c >= '1' && c <= '9') {
        DrawTile(x, y, blockImages[15]);
        if (c != '5') DrawImageRotated(x, y, 1.0, LauncherArrowAngle(c), blockImages[16], 1, 0);
    } else if (c >= 'C' && c <= 'G') {
        DrawTile(x, y, blockImages[10 + (c - 'C')]);
    } else if (c == '>') {
        DrawTile(x, y, blockImages[20]);
    } else if (c == '<') {
        // The mirrored floor sits one pixel further left; the pixel comes off
        // before the cut, so it is not lost to the rounding of a camera fraction.
        const int mirroredX = static_cast<int>(cellPos[index].x - cameraX - 1.0f);
        DrawImageRotated(mirroredX, y, 1.0, 0.0, blockImages[20], 1, 1);
    } else if (c == 'a') {
        // The step shows the tile of the cell below it. The bottom row has no
        // cell below (the next stored byte is another column's top cell, or
        // past the grid), so a step there shows nothing.
        if (row < kRows - 1) {
            const unsigned char below = stageMap[index + 1];
            if (below >= 'H' && below <= 'e') DrawTile(x, y, blockImages[below - 'H']);
        }
    } else if (c == 'f') {
        DrawTile(x, y, objectImages[10]);
    } else if (c == 'g') {
        DrawTile(x, y, blockImages[7]);
    } else if (c == 'h') {
        DrawTile(x, y, blockImages[8]);
    }

    // The banana peel belongs to the cell, not to its character: a peel in
    // flight is drawn after its cell became '.'.
    const CellObject& peel = cellObject[index];
    if (peel.active == 1) {
        DrawImageRotated(ScreenX(peel.x), ScreenY(peel.y), 1.0, peel.angle, objectImages[6], 1, 0);
    }

    if (c == 'c') {
        DrawTile(x, y, objectImages[1 + starFrame]);
    } else if (c == 'd') {
        DrawTile(x, y, objectImages[9]);
    } else if (c == 'Z') {
        DrawTile(x, y, objectImages[7]);
    } else if (c >= 'P' && c <= 'U') {
        DrawTile(x, y, keyImages[c - 'P']);
    }
}

void DrawVortices() {
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            const int index = CellIndex(column, row);
            const unsigned char c = stageMap[index];
            if (c != 'X' && c != 'Y') continue;
            const int handle = (c == 'X') ? objectImages[8] : objectImages[11];
            const int angle = RandomUpTo(5);
            DrawImageRotated(ScreenX(cellPos[index].x), ScreenY(cellPos[index].y), 2.0, angle,
                             handle, 1, 0);
        }
    }
}

KitColor ParticleColor() {
    switch (gameMode) {
        case 1: return MakeColor(255, 255, 64);
        case 2: return MakeColor(255, 64, 64);
        default: return MakeColor(64, 64, 255);
    }
}

void DrawParticles() {
    for (int i = 0; i < kParticles; ++i) {
        if (particleTimer[i] < 1) continue;
        particleTimer[i] += 4;
        if (particleTimer[i] > 60) {
            particleTimer[i] = 0;
            particlePos[i].x = -1000.0f;   // this frame's circle lands off screen
        }
        SetBlendMode(1, 255 - 4 * particleTimer[i]);
        PaintCircle(ScreenX(particlePos[i].x), ScreenY(particlePos[i].y), 16, ParticleColor(), 1, 1);
        SetBlendMode(0, 128);
    }
}

void DrawPlayerSprite(int ms) {
    // No speed means no change of frame, and never a division by zero; a
    // length below one counts as one so the remainder stays defined.
    std::int64_t n = 0;
    if (Player.animFps > 0) {
        n = static_cast<std::int64_t>(static_cast<float>(ms) /
                                      (1000.0f / static_cast<float>(Player.animFps)));
    }
    const int count = Player.animCount < 1 ? 1 : Player.animCount;
    const std::int64_t tile = Player.animFirst + n % count;
    if (tile < 0 || tile > 7) return;   // no such picture on the sheet: nothing to draw
    DrawImageRotated(ScreenX(playerX), ScreenY(playerY), 1.0, Player.spinAngle,
                     charImages[tile], 1, Player.facingLeft);
}

}  // namespace

void DrawStage() {
    DrawRect(0, 0, 640, 480, MakeColor(0, 255, 255), 1);
    DrawBackground();

    // One reading of the clock serves the stars and the player sprite; a
    // clock that went negative would give negative frames, so it counts as 0.
    int ms = GetTickMs();
    if (ms < 0) ms = 0;
    // Four star pictures at seven a second, all stars in step.
    const int starFrame = static_cast<int>(static_cast<float>(ms) / 142.85715f) % 4;

    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) DrawCell(column, row, starFrame);
    }
    DrawVortices();
    DrawParticles();
    DrawPlayerSprite(ms);
    DrawHeadsUpDisplay();
}

void ResetDrawStageGlobals() {
    for (int i = 0; i < kParticles; ++i) {
        particleTimer[i] = 0;
        particlePos[i] = ParticlePoint{};
    }
    backSpinAngle = 0.0;
}
