#include "draw_stage.h"

#include <cstdint>
#include <cstring>

#include "cell_kinds.h"
#include "hud.h"
#include "kit/kit.h"
#include "media.h"
#include "player.h"
#include "stage_map.h"
#include "state.h"

void SpawnParticle(float x, float y) {
    for (int i = 0; i < kParticles; ++i) {
        if (stage.particleTimer[i] == 0) {
            stage.particleTimer[i] = 1;
            stage.particlePos[i] = ParticlePoint{x, y};
            return;
        }
    }
}

namespace {

// A world coordinate on the screen: the difference in single precision,
// cut toward zero.
inline int ScreenX(float worldX) { return static_cast<int>(worldX - stage.cameraX); }
inline int ScreenY(float worldY) { return static_cast<int>(worldY - stage.cameraY); }

inline void DrawTile(int x, int y, int handle) { DrawImageRotated(x, y, 1.0, 0.0, handle, 1, 0); }

// The millisecond clock as the animations read it, each picture at the moment
// it is drawn; a clock that went negative would give negative frames, so it
// counts as 0.
inline float AnimationMs() {
    const int ms = GetTickMs();
    return static_cast<float>(ms < 0 ? 0 : ms);
}

// Four star pictures at seven a second, all stars in step.
inline int StarFrame() { return static_cast<int>(AnimationMs() / 142.85715f) % 4; }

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
    if (stage.backgroundKind >= 0 && stage.backgroundKind <= 3) {
        // A quarter of the camera's speed, starting over every 2,560 px; the
        // remainder keeps the sign of a negative camera.
        const int l = static_cast<int>(stage.cameraX * 0.25f) % 640;
        DrawImageRotated(320 - l, 240, 2.0, 0.0, media.backImages[stage.backgroundKind], 1, 0);
        DrawImageRotated(960 - l, 240, 2.0, 0.0, media.backImages[stage.backgroundKind], 1, 0);
    } else if (stage.backgroundKind == 4) {
        DrawRect(0, 0, 640, 480, MakeColor(11, 0, 23), 1);
        stage.backSpinAngle += 0.005;
        DrawImageRotated(320, 240, 3.0, stage.backSpinAngle, media.backImages[4], 1, 0);
    } else if (stage.backgroundKind == 5) {
        DrawRect(0, 0, 640, 480, MakeColor(0, 0, 0), 1);
        if (RandomUpTo(90) == 1) {
            const int r = RandomUpTo(8);
            if (r <= 6) PlaySoundSlot(kSoundAmbientFirst + r);
        }
    }
    // Any other kind, negative ones too, has no picture of its own: the sky
    // stays (backImages has only the five pictures).
}

// The pictures laid over a launcher and a crumble block.
constexpr int kLauncherArrowTile = 16;
constexpr int kCrackTile = 10;

void DrawCell(int index, const CellKind& kind) {
    const unsigned char c = grid.stageMap[index];
    const int x = ScreenX(grid.cellPos[index].x);
    const int y = ScreenY(grid.cellPos[index].y);

    switch (kind.look) {
    case CellLook::WarpEntry: DrawImageRotated(x, y, 2.0, 0.0, media.objectImages[kind.tile], 1, 0); break;
    case CellLook::Ground:
    case CellLook::Block: DrawTile(x, y, media.blockImages[kind.tile]); break;
    case CellLook::Crumble:
        DrawTile(x, y, media.blockImages[kind.tile]);
        DrawTile(x, y, media.blockImages[kCrackTile]);
        break;
    case CellLook::Launcher:
        DrawTile(x, y, media.blockImages[kind.tile]);
        if (c != '5') {
            DrawImageRotated(x, y, 1.0, LauncherArrowAngle(c), media.blockImages[kLauncherArrowTile], 1, 0);
        }
        break;
    case CellLook::MirroredBlock: {
        // The mirrored floor sits one pixel further left; the pixel comes
        // off before the cut, so it is not lost to the rounding of a
        // camera fraction.
        const int mirroredX = static_cast<int>(grid.cellPos[index].x - stage.cameraX - 1.0f);
        DrawImageRotated(mirroredX, y, 1.0, 0.0, media.blockImages[kind.tile], 1, 1);
        break;
    }
    case CellLook::HalfStep:
        // The step shows the tile of the cell below it, by its byte. The
        // bottom row has no cell below (the next stored byte is another
        // column's top cell, or past the grid), so a step there shows
        // nothing.
        if (index % kRows < kRows - 1) {
            const unsigned char below = grid.stageMap[index + 1];
            if (below >= 'H' && below <= 'e') DrawTile(x, y, media.blockImages[below - 'H']);
        }
        break;
    case CellLook::Bonus: DrawTile(x, y, media.objectImages[kind.tile]); break;
    default: break;
    }

    // The banana peel belongs to the cell, not to its character: a peel in
    // flight is drawn after its cell became open air.
    const CellObject& peel = grid.cellObject[index];
    if (peel.active == 1) {
        DrawImageRotated(ScreenX(peel.x), ScreenY(peel.y), 1.0, peel.angle, media.objectImages[6], 1, 0);
    }

    switch (kind.look) {
    case CellLook::Star: DrawTile(x, y, media.objectImages[kind.tile + StarFrame()]); break;
    case CellLook::Marker: DrawTile(x, y, media.objectImages[kind.tile]); break;
    case CellLook::KeySign: DrawTile(x, y, media.keyImages[kind.tile]); break;
    default: break;
    }
}

// A group of eight cells whose bytes all leave these bits clear is skipped
// whole: the bits that open air leaves clear. Every kind with a picture must
// set one of them, or the skip would hide it.
constexpr std::uint8_t kDrawnBits = static_cast<std::uint8_t>(~kAirCell);
constexpr std::uint64_t kDrawnBitsInGroup = 0x0101010101010101ull * kDrawnBits;
static_assert(
    [] {
        for (const CellKind& kind : kCellKinds) {
            const auto b = static_cast<std::uint8_t>(kind.cell);
            if (kind.look != CellLook::None && (b & kDrawnBits) == 0) return false;
        }
        return true;
    }(),
    "a cell kind with a picture uses only the bits of open air, so the drawing would skip it");

// Every cell's picture, column by column and each column from the top: the
// order in which the grid is stored. Collects the vortices on the way.
int DrawCells(int* vortexCells) {
    int vortices = 0;
    for (int base = 0; base < kCells; base += 8) {
        // A peel may still lie in a group that has no picture.
        std::uint64_t bytes;
        std::memcpy(&bytes, grid.stageMap + base, sizeof bytes);
        bool peel = false;
        for (int k = 0; k < 8; ++k) peel |= grid.cellObject[base + k].active == 1;
        if ((bytes & kDrawnBitsInGroup) == 0 && !peel) continue;
        for (int index = base; index < base + 8; ++index) {
            const CellKind& kind = KindOf(grid.stageMap[index]);
            if (kind.look == CellLook::Vortex) vortexCells[vortices++] = index;
            if ((kind.look == CellLook::None || kind.look == CellLook::Vortex) &&
                grid.cellObject[index].active != 1) {
                continue;
            }
            DrawCell(index, kind);
        }
    }
    return vortices;
}

// The vortices over all of it, each at a new whole-radian angle every frame.
void DrawVortices(const int* vortexCells, int vortices) {
    for (int i = 0; i < vortices; ++i) {
        const int index = vortexCells[i];
        const int handle = media.objectImages[KindOf(grid.stageMap[index]).tile];
        const int angle = RandomUpTo(5);
        DrawImageRotated(ScreenX(grid.cellPos[index].x), ScreenY(grid.cellPos[index].y), 2.0, angle, handle,
                         1, 0);
    }
}

KitColor ParticleColor() {
    switch (game.gameMode) {
    case kModeHard: return MakeColor(255, 255, 64);
    case kModeThird: return MakeColor(255, 64, 64);
    default: return MakeColor(64, 64, 255);
    }
}

void DrawParticles() {
    for (int i = 0; i < kParticles; ++i) {
        if (stage.particleTimer[i] < 1) continue;
        stage.particleTimer[i] += 4;
        if (stage.particleTimer[i] > 60) {
            stage.particleTimer[i] = 0;
            stage.particlePos[i].x = -1000.0f;   // this frame's circle lands off screen
        }
        SetBlendMode(1, 255 - 4 * stage.particleTimer[i]);
        PaintCircle(ScreenX(stage.particlePos[i].x), ScreenY(stage.particlePos[i].y), 16, ParticleColor(), 1,
                    1);
        SetBlendMode(0, 128);
    }
}

void DrawPlayerSprite() {
    // No speed means no change of frame, and never a division by zero; a
    // length below one counts as one so the remainder stays defined.
    const float ms = AnimationMs();
    std::int64_t n = 0;
    if (Player.animFps > 0) {
        n = static_cast<std::int64_t>(ms / (1000.0f / static_cast<float>(Player.animFps)));
    }
    const int count = Player.animCount < 1 ? 1 : Player.animCount;
    const std::int64_t tile = Player.animFirst + n % count;
    if (tile < 0 || tile > 7) return;   // no such picture on the sheet: nothing to draw
    DrawImageRotated(ScreenX(stage.playerX), ScreenY(stage.playerY), 1.0, Player.spinAngle,
                     media.charImages[tile], 1, Player.facingLeft);
}

}   // namespace

void DrawStage() {
    DrawRect(0, 0, 640, 480, MakeColor(0, 255, 255), 1);
    DrawBackground();

    // The vortices found by the cell pass, in grid order, for the pass over it.
    int vortexCells[kCells];
    const int vortices = DrawCells(vortexCells);
    DrawVortices(vortexCells, vortices);
    DrawParticles();
    DrawPlayerSprite();
    DrawHeadsUpDisplay();
}
