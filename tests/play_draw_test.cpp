// The stage picture: sky and backgrounds, the cell pass, vortices, the fading
// trail particles and the player sprite, seen through the kit's call record
// and its back buffer.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/cell_kinds.h"
#include "game/draw_stage.h"
#include "game/media.h"
#include "game/player.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_support.h"

namespace {

using Calls = std::vector<KitCall>;

// Function-local static, so qt::MakeDataDir runs on the first SetUp only and every later test in
// this file reuses the same directory.
std::string& DataDir() {
    static std::string dir = qt::MakeDataDir();
    return dir;
}

// One picture as the kit was asked to draw it.
struct Picture {
    int x, y;
    double scale, angle;
    int handle, mirror;
};

// Reads a recorded DrawImageRotated call by position: arguments 0 and 1 are the centre, 2 the
// scale, 3 the angle, 4 the image handle and 6 the mirror flag. Argument 5 is not kept. int() cuts
// x and y toward zero, so 319.5 becomes 319 and -0.5 becomes 0.
Picture AsPicture(const KitCall& call) {
    return Picture{int(call.args[0]), int(call.args[1]), call.args[2],
                   call.args[3],      int(call.args[4]), int(call.args[6])};
}

// Keeps the rotated-image draws in the order they were recorded, so an index into the result is a
// place in the drawing order.
std::vector<Picture> Pictures(const Calls& calls) {
    std::vector<Picture> pictures;
    for (const KitCall& call : calls) {
        if (call.name == "DrawImageRotated") pictures.push_back(AsPicture(call));
    }
    return pictures;
}

// Same as Pictures but only for one handle. Order is still the drawing order.
std::vector<Picture> PicturesOf(const Calls& calls, int handle) {
    std::vector<Picture> found;
    for (const Picture& p : Pictures(calls)) {
        if (p.handle == handle) found.push_back(p);
    }
    return found;
}

// Any recorded call with this exact name, in record order, with its arguments untouched.
Calls Named(const Calls& calls, const std::string& name) {
    Calls found;
    for (const KitCall& call : calls) {
        if (call.name == name) found.push_back(call);
    }
    return found;
}

// Puts a cell into the live grid with the centre the grid refresh gives it.
void PutCell(int column, int row, char c) {
    // Writes both the map byte and the centre, because the drawing reads the centre and the grid
    // refresh is not run here. Column 10, row 7 gives (320, 224). An 'a' there gives (320, 240),
    // half a cell lower.
    const int index = CellIndex(column, row);
    grid.stageMap[index] = static_cast<unsigned char>(c);
    grid.cellPos[index] = CellPoint{32.0f * column, 32.0f * row + (c == 'a' ? 16.0f : 0.0f)};
}

class DrawStageTest : public ::testing::Test {
protected:
    // Each test starts a fresh headless game, which must report 1. The camera starts at the origin
    // and the player at (100, 100), so the sprite is always one of the recorded pictures.
    void SetUp() override {
        ASSERT_EQ(qt::StartHeadlessGame(DataDir()), 1);
        game.scene = kScenePlay;
        stage.cameraX = 0.0f;
        stage.cameraY = 0.0f;
        stage.playerX = 100.0f;
        stage.playerY = 100.0f;
        ResetPlayer();
        stage.backgroundKind = 7;   // the sky alone unless a test says otherwise
    }
    void TearDown() override { qt::StopHeadlessGame(); }

    // The record is cleared before recording is switched on, so the result holds the calls of this
    // one DrawStage and nothing older.
    Calls Draw() {
        KitClearRecordedCalls();
        KitSetCallRecording(true);
        DrawStage();
        KitSetCallRecording(false);
        return KitRecordedCalls();
    }
};

// In every case the right copy sits 640 to the right of the left one. Trace for 12144: after whole
// 2560s, 1904 is left. A quarter of that is 476, and 320 − 476 = −156. A camera of −240 is not
// wrapped: −60 gives 380. A camera of 2563.9 lands on 320 like 2560, while 4.0 moves it by one.
TEST_F(DrawStageTest, BackgroundScrollsAtAQuarterOfTheCameraAndStartsOverEvery2560) {
    struct Case {
        float cameraX;
        int left, right;
    };
    const Case cases[] = {
        {0.0f, 320, 960},     {2560.0f, 320, 960}, {12144.0f, -156, 484},
        {-240.0f, 380, 1020}, {2563.9f, 320, 960}, {4.0f, 319, 959},
    };
    // Kinds 0 to 3 share this scroll rule; kinds 4 and 5 have tests of their own below.
    for (int kind = 0; kind <= 3; ++kind) {
        for (const Case& c : cases) {
            stage.backgroundKind = kind;
            stage.cameraX = c.cameraX;
            const auto backs = PicturesOf(Draw(), media.backImages[kind]);
            ASSERT_EQ(backs.size(), 2u) << "kind " << kind << " camera " << c.cameraX;
            EXPECT_EQ(backs[0].x, c.left) << "kind " << kind << " camera " << c.cameraX;
            EXPECT_EQ(backs[1].x, c.right) << "kind " << kind << " camera " << c.cameraX;
            for (const Picture& p : backs) {
                EXPECT_EQ(p.y, 240);
                EXPECT_EQ(p.scale, 2.0);
                EXPECT_EQ(p.angle, 0.0);
            }
        }
    }
}

// Only the horizontal camera enters the background position; y stays at the screen's middle, 240.
TEST_F(DrawStageTest, VerticalCameraDoesNotMoveTheBackground) {
    stage.backgroundKind = 2;
    stage.cameraY = -300.0f;
    const auto backs = PicturesOf(Draw(), media.backImages[2]);
    ASSERT_EQ(backs.size(), 2u);
    EXPECT_EQ(backs[0].y, 240);
}

// With the left copy centred at 380 instead of 320, the columns 0 to 59 are not covered and keep
// the cyan sky drawn first.
TEST_F(DrawStageTest, ANegativeCameraShowsTheSkyInAStripAtTheLeft) {
    stage.backgroundKind = 0;
    stage.cameraX = -240.0f;
    stage.playerX = 5000.0f;   // out of the way
    Draw();
    for (int x : {0, 30, 59}) EXPECT_EQ(KitReadPixel(x, 240), 0x00ffffu) << x;
}

// Out-of-range kinds, negative or above five, still get the full-screen cyan rectangle and no
// background picture. The back buffer reads cyan as 0x00ffff.
TEST_F(DrawStageTest, SkyComesFirstAndKindsOutsideTheFivePicturesDrawTheSkyAlone) {
    for (int kind : {-1, -100, 6, 99}) {
        stage.backgroundKind = kind;
        const Calls calls = Draw();
        const Calls rects = Named(calls, "DrawRect");
        ASSERT_EQ(rects.size(), 1u) << kind;
        EXPECT_EQ(rects[0].args, (std::vector<double>{0, 0, 640, 480, double(MakeColor(0, 255, 255)), 1}));
        for (int back : media.backImages) EXPECT_TRUE(PicturesOf(calls, back).empty()) << kind;
        EXPECT_EQ(KitReadPixel(320, 400), 0x00ffffu) << kind;
    }
}

// The angle lives across draws: 200 draws bring it to 1.0, which is 0.005 a draw. A second
// full-screen rectangle in dark purple lies under the picture, which is drawn at scale 3 at the
// centre.
TEST_F(DrawStageTest, KindFourTurnsAboutTheScreenCentreAndKeepsItsAngle) {
    stage.backgroundKind = 4;
    Calls calls;
    for (int i = 0; i < 200; ++i) calls = Draw();
    const Calls rects = Named(calls, "DrawRect");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].args, (std::vector<double>{0, 0, 640, 480, double(MakeColor(11, 0, 23)), 1}));
    const auto backs = PicturesOf(calls, media.backImages[4]);
    ASSERT_EQ(backs.size(), 1u);
    EXPECT_EQ(backs[0].x, 320);
    EXPECT_EQ(backs[0].y, 240);
    EXPECT_EQ(backs[0].scale, 3.0);
    // Drawing kind 0 once leaves the angle at 1.0. The next kind-4 draw steps it once more, to
    // 1.005.
    EXPECT_NEAR(backs[0].angle, 1.0, 1e-9);   // the angle after the frame's step
    // Another kind does not turn it; the angle carries on where it stood.
    stage.backgroundKind = 0;
    Draw();
    stage.backgroundKind = 4;
    EXPECT_NEAR(PicturesOf(Draw(), media.backImages[4])[0].angle, 1.005, 1e-9);
}

// Every kind-5 frame draws a black second rectangle and rolls RandomUpTo(90). A second roll,
// RandomUpTo(8), comes only on some frames. Over 3000 frames the second roll is expected about 33
// times, so the bounds 10 and 80 leave a wide margin. Each sound played must be one of slots 15 to
// 21.
TEST_F(DrawStageTest, KindFiveIsBlackWithRareAmbientSounds) {
    stage.backgroundKind = 5;
    KitClearAudioEvents();
    int rolls = 0, secondRolls = 0;
    for (int i = 0; i < 3000; ++i) {
        const Calls calls = Draw();
        ASSERT_EQ(Named(calls, "DrawRect")[1].args[4], double(MakeColor(0, 0, 0)));
        for (const KitCall& call : Named(calls, "RandomUpTo")) {
            if (call.args[0] == 90) ++rolls;
            if (call.args[0] == 8) ++secondRolls;
        }
    }
    EXPECT_EQ(rolls, 3000);
    int plays = 0;
    for (const KitAudioEvent& event : KitAudioEvents()) {
        if (event.kind != KitAudioEvent::PlaySound) continue;
        ++plays;
        bool ambient = false;
        for (int slot = 15; slot <= 21; ++slot) ambient |= event.handle == media.soundSlot[slot];
        EXPECT_TRUE(ambient) << event.path;
    }
    EXPECT_GT(secondRolls, 10);   // about one frame in 91
    EXPECT_LT(secondRolls, 80);
    EXPECT_LE(plays, secondRolls);   // a draw of 7 or 8 plays nothing
    EXPECT_GE(plays, 1);
    EXPECT_EQ(media.soundSlot[14], 0);   // "01.wav" is never asked for
}

// Each kind's picture is in the golden screen play-every-cell-kind; here the
// cells that draw nothing, and bytes the legend does not name.
TEST_F(DrawStageTest, CellsWithoutAPictureDrawNothing) {
    stage.playerX = -5000.0f;
    // Each byte overwrites the same cell (7, 9), so only one cell is ever in the grid at a time.
    for (char c : {'.', '0', 'A', 'b', '#', 'e', 'N', 'V', 'i', ' ', '\0'}) {
        PutCell(7, 9, c);
        // The one picture left is the player sprite. It is recorded even while it stands far off
        // screen at x −5000.
        EXPECT_EQ(Pictures(Draw()).size(), 1u) << int(c);
    }
}

// Every kind of the legend that has a picture shows it when it stands alone
// in open air, first or last in its group of eight stored cells.
TEST_F(DrawStageTest, EveryKindWithAPictureIsDrawnAloneInOpenAir) {
    // The sprite is at x −5000, so it can never match the x of 320 that the loop looks for.
    stage.playerX = -5000.0f;
    for (const CellKind& kind : kCellKinds) {
        if (kind.look == CellLook::None) continue;
        // Index 200 is column 10, row 0 and index 207 is column 10, row 7: the cells are stored
        // twenty rows to a column.
        for (int row : {0, 7}) {   // cells 200 and 207: first and last of their group
            // A fresh grid filled with air for every case, so no cell from an earlier kind is
            // drawn or looked at.
            grid = StageGrid{};
            std::memset(grid.stageMap, kAirCell, sizeof grid.stageMap);
            PutCell(10, row, kind.cell);
            // A half step only shows when a cell that lends it a tile lies below it, so a ground
            // cell is placed under it.
            if (kind.look == CellLook::HalfStep) PutCell(10, row + 1, 'H');   // what it shows
            // Row 0 is expected at y 0 and row 7 at y 224; a half step is 16 lower.
            const int y = 32 * row + (kind.look == CellLook::HalfStep ? 16 : 0);
            bool drawn = false;
            // (the mirrored boost floor sits a pixel further left)
            for (const Picture& p : Pictures(Draw())) drawn |= std::abs(p.x - 320) <= 1 && p.y == y;
            EXPECT_TRUE(drawn) << kind.cell << " in row " << row;
        }
    }
}

// The crumble block draws blockImages[21] and then [10]. The third picture is the sprite.
TEST_F(DrawStageTest, CrumbleBlockAndLaunchersDrawTwoLayers) {
    stage.playerX = -5000.0f;
    PutCell(2, 3, 'B');
    auto pictures = Pictures(Draw());
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].handle, media.blockImages[21]);
    EXPECT_EQ(pictures[1].handle, media.blockImages[10]);

    struct Case {
        char c;
        float angle;
    };
    // The angles are steps of a quarter of π, written in float. '8' turns a full 2π rather than 0,
    // and '7' turns −π/4 rather than 7π/4. The check compares with double(float), so it needs the
    // float value exactly.
    const Case arrows[] = {
        {'8', 6.283185f},  {'9', 0.7853981f}, {'6', 1.5707963f}, {'3', 2.3561945f},
        {'2', 3.1415925f}, {'1', 3.9269905f}, {'4', 4.712389f},  {'7', -0.7853981f},
    };
    for (const Case& c : arrows) {
        PutCell(2, 3, c.c);
        pictures = Pictures(Draw());
        ASSERT_EQ(pictures.size(), 3u) << c.c;
        EXPECT_EQ(pictures[0].handle, media.blockImages[15]) << c.c;
        EXPECT_EQ(pictures[0].angle, 0.0) << c.c;
        EXPECT_EQ(pictures[1].handle, media.blockImages[16]) << c.c;
        EXPECT_EQ(pictures[1].angle, double(c.angle)) << c.c;
        // Column 2 and row 3 give the centre (64, 96).
        EXPECT_EQ(pictures[1].x, 64) << c.c;
        EXPECT_EQ(pictures[1].y, 96) << c.c;
    }
}

TEST_F(DrawStageTest, LeftBoostFloorIsMirroredOnePixelLeftTheOneTakenBeforeTheCut) {
    struct Case {
        int column;
        float cameraX;
        int rightX, leftX;
    };
    // Worked values before the cut: at camera 0.25 the cell at x 0 lands at −0.25 and its mirror
    // at −1.25. These cut to 0 and −1, so the pixel is taken off before the cut.
    const Case cases[] = {
        {10, 0.0f, 320, 319},  {10, 0.5f, 319, 318},   // 319.5 and 318.5
        {10, -0.5f, 320, 319},                         // 320.5 and 319.5
        {0, -0.5f, 0, 0},                              // 0.5 and -0.5 both cut to 0
        {0, 0.25f, 0, -1},                             // -0.25 and -1.25
    };
    stage.playerX = -5000.0f;
    for (const Case& c : cases) {
        stage.cameraX = c.cameraX;
        PutCell(c.column, 4, '>');
        auto right = PicturesOf(Draw(), media.blockImages[20]);
        PutCell(c.column, 4, '<');
        auto left = PicturesOf(Draw(), media.blockImages[20]);
        // The cell is put back to '.' so the next case's column starts from an empty cell.
        PutCell(c.column, 4, '.');
        ASSERT_EQ(right.size(), 1u);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(right[0].x, c.rightX) << c.column << " " << c.cameraX;
        EXPECT_EQ(right[0].mirror, 0);
        EXPECT_EQ(left[0].x, c.leftX) << c.column << " " << c.cameraX;
        // Row 4 is y 128 for both the right and the left boost floor.
        EXPECT_EQ(left[0].y, 128);
        EXPECT_EQ(left[0].mirror, 1);
    }
}

TEST_F(DrawStageTest, HalfStepBorrowsTheTileOfTheCellBelow) {
    struct Case {
        char below;
        int tile;   // -1: no picture for the step
    };
    // 'H' lends tile 0, 'M' tile 5, 'e' 29, 'c' 27, and another half step 'a' lends 25. 'B', 'G',
    // 'f', '.' and a zero byte leave the step without a picture.
    const Case cases[] = {{'H', 0},  {'M', 5},  {'B', -1}, {'G', -1}, {'e', 29},
                          {'c', 27}, {'f', -1}, {'.', -1}, {'a', 25}, {'\0', -1}};
    stage.playerX = -5000.0f;
    for (const Case& c : cases) {
        // The grid is reset in every case, and the cell below gets only its byte, not its centre.
        grid = StageGrid{};
        stage.backgroundKind = 7;
        PutCell(6, 10, 'a');
        grid.stageMap[CellIndex(6, 11)] = static_cast<unsigned char>(c.below);
        const Calls calls = Draw();
        // The first picture is the step's (the cell below is drawn after it).
        const auto pictures = Pictures(calls);
        if (c.tile < 0) {
            for (const Picture& p : pictures) EXPECT_NE(p.y, 336) << c.below;
        } else {
            ASSERT_GE(pictures.size(), 2u) << c.below;
            EXPECT_EQ(pictures[0].handle, media.blockImages[c.tile]) << c.below;
            // Column 6 gives x 192. Row 10 with the half-step offset gives 320 + 16 = 336.
            EXPECT_EQ(pictures[0].x, 192);
            EXPECT_EQ(pictures[0].y, 336);   // half a cell lower than the grid point
        }
    }
}

// The sprite is the second picture in both counts.
TEST_F(DrawStageTest, HalfStepInTheBottomRowShowsNothing) {
    stage.playerX = -5000.0f;
    // The next stored byte is the top cell of the next column: not below it.
    PutCell(4, 19, 'a');
    grid.stageMap[CellIndex(5, 0)] = 'H';
    auto pictures = Pictures(Draw());
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].y, 0);   // the 'H' only
    // The very last cell has nothing after it at all.
    PutCell(kColumns - 1, kRows - 1, 'a');
    // The 'a' at the very end adds no picture, and the earlier 'a' at (4, 19) still adds none
    // either.
    EXPECT_EQ(Pictures(Draw()).size(), 2u);
}

TEST_F(DrawStageTest, StarsTurnAtSevenFramesASecondAllInStep) {
    struct Case {
        int ms;
        int tile;
    };
    // Trace: 1000 ms is 7 steps at seven a second. 7 mod 4 = 3, so tile 4. 572 ms is 4 steps, so 4
    // mod 4 = 0 and the tiles wrap back to 1. At 2147483647 ms the expected tile 2 matches
    // 15032385 steps, which is 1 mod 4.
    const Case cases[] = {{0, 1},   {142, 1},  {143, 2},   {571, 4},
                          {572, 1}, {1000, 4}, {60000, 1}, {0x7fffffff, 2}};   // the clock's top
    stage.playerX = -5000.0f;
    // The second star, at column 300, is far off screen but is still drawn with the same tile as
    // the first.
    PutCell(1, 1, 'c');
    PutCell(300, 19, 'c');
    for (const Case& c : cases) {
        KitSetTickMs(c.ms);
        const auto stars = Pictures(Draw());
        ASSERT_EQ(stars.size(), 3u);
        EXPECT_EQ(stars[0].handle, media.objectImages[c.tile]) << c.ms;
        EXPECT_EQ(stars[1].handle, media.objectImages[c.tile]) << c.ms;
    }
}

TEST_F(DrawStageTest, EachStarAndThePlayerSpriteReadTheClockWhenDrawn) {
    // The call record shows the clock read right before each star and right
    // before the sprite, and nowhere else; a sprite without a speed reads it too.
    stage.playerX = -5000.0f;
    // animFps 0 is the case of a sprite with no speed; the record must still show a clock read
    // before it.
    Player.animFps = 0;
    KitSetTickMs(0);
    PutCell(1, 1, 'c');
    PutCell(2, 5, 'H');
    PutCell(300, 19, 'c');
    // There are no particles here, so no SetBlendMode or PaintCircle call appears. The 'H' shows
    // as "other" between the two stars.
    const Calls calls = Draw();
    std::vector<std::string> order;
    for (const KitCall& call : calls) {
        if (call.name == "GetTickMs") {
            order.push_back("clock");
        } else if (call.name == "DrawImageRotated") {
            const int handle = int(call.args[4]);
            order.push_back(handle == media.objectImages[1] ? "star"
                            : handle == media.charImages[0] ? "sprite"
                                                            : "other");
        } else if (call.name == "SetBlendMode" || call.name == "PaintCircle") {
            order.push_back(call.name);
        }
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"clock", "star", "other", "clock", "star", "clock", "sprite"}));
}

TEST_F(DrawStageTest, CellsGoColumnByColumnAndVorticesLieOverEverything) {
    stage.playerX = -5000.0f;
    PutCell(1, 0, 'I');
    PutCell(0, 19, 'H');
    PutCell(0, 0, 'X');
    PutCell(0, 1, 'Y');
    PutCell(399, 19, 'J');
    const Calls calls = Draw();
    const auto pictures = Pictures(calls);
    ASSERT_EQ(pictures.size(), 6u);
    EXPECT_EQ(pictures[0].handle, media.blockImages[0]);
    EXPECT_EQ(pictures[1].handle, media.blockImages[1]);
    EXPECT_EQ(pictures[2].handle, media.blockImages[2]);
    EXPECT_EQ(pictures[3].handle, media.objectImages[8]);
    EXPECT_EQ(pictures[4].handle, media.objectImages[11]);
    for (int i : {3, 4}) {
        EXPECT_EQ(pictures[i].scale, 2.0);
        // Each vortex angle is a whole number from 0 to 5, taken from a RandomUpTo(5) roll made
        // this frame.
        EXPECT_EQ(pictures[i].angle, std::floor(pictures[i].angle));
        EXPECT_GE(pictures[i].angle, 0.0);
        EXPECT_LE(pictures[i].angle, 5.0);
    }
    // y 32 is row 1, so pictures[4] is the 'Y' at (0, 1) and pictures[3] is the 'X' at (0, 0).
    EXPECT_EQ(pictures[4].y, 32);
    // One roll per vortex cell, every frame.
    int rolls = 0;
    for (const KitCall& call : Named(calls, "RandomUpTo")) rolls += call.args[0] == 5;
    EXPECT_EQ(rolls, 2);
}

TEST_F(DrawStageTest, BananaPeelIsDrawnAtItsOwnPlaceWhateverItsCellHolds) {
    stage.playerX = -5000.0f;
    PutCell(5, 5, '.');
    CellObject& peel = grid.cellObject[CellIndex(5, 5)];
    // The first field is the active flag, which is cleared further down. The place (250.5, 100.9)
    // cuts to (250, 100) in the record, and 0.75 is passed through as the angle.
    peel = CellObject{1, 250.5f, 100.9f, 0, 1, 0.75f};
    auto pictures = Pictures(Draw());
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].handle, media.objectImages[6]);
    EXPECT_EQ(pictures[0].x, 250);
    EXPECT_EQ(pictures[0].y, 100);
    EXPECT_EQ(pictures[0].angle, 0.75);

    // Between the cell's own layers: after a time bonus, under a star.
    PutCell(5, 5, 'f');
    pictures = Pictures(Draw());
    ASSERT_EQ(pictures.size(), 3u);
    // With a time bonus in the same cell, the bonus picture comes first and the peel second.
    EXPECT_EQ(pictures[0].handle, media.objectImages[10]);
    EXPECT_EQ(pictures[1].handle, media.objectImages[6]);
    PutCell(5, 5, 'c');
    pictures = Pictures(Draw());
    ASSERT_EQ(pictures.size(), 3u);
    // With a star, the peel comes first and the star follows at its own row y of 160.
    EXPECT_EQ(pictures[0].handle, media.objectImages[6]);
    EXPECT_EQ(pictures[1].y, 160);

    peel.active = 0;
    // An inactive peel draws nothing, which leaves only the sprite.
    EXPECT_EQ(Pictures(Draw()).size(), 2u);
}

// Camera (100, 50) puts the particle at (300, 200) on the screen at (200, 150). Alpha falls 16 a
// frame from 235 to 27 on frame 14, and the timer climbs 4 a draw from 1 to 57. On frame 15 the
// alpha is 255 and the circle is drawn off screen. Then the timer is cleared to 0.
TEST_F(DrawStageTest, ParticleFadesOverFourteenFramesAndIsFreedInTheFifteenth) {
    stage.cameraX = 100.0f;
    stage.cameraY = 50.0f;
    SpawnParticle(300.0f, 200.0f);
    const KitColor blue = MakeColor(64, 64, 255);
    for (int frame = 1; frame <= 15; ++frame) {
        const Calls calls = Draw();
        const Calls blends = Named(calls, "SetBlendMode");
        const Calls circles = Named(calls, "PaintCircle");
        ASSERT_EQ(blends.size(), 2u) << frame;
        ASSERT_EQ(circles.size(), 1u) << frame;
        // After each circle, the blend is set back to mode 0 with 128.
        EXPECT_EQ(blends[1].args, (std::vector<double>{0, 128})) << frame;
        if (frame <= 14) {
            EXPECT_EQ(blends[0].args, (std::vector<double>{1, double(235 - 16 * (frame - 1))})) << frame;
            EXPECT_EQ(circles[0].args, (std::vector<double>{200, 150, 16, double(blue), 1, 1})) << frame;
            EXPECT_EQ(stage.particleTimer[0], 1 + 4 * frame);
        } else {
            EXPECT_EQ(blends[0].args, (std::vector<double>{1, 255}));
            EXPECT_LT(circles[0].args[0] + 16, 0.0);   // drawn off screen
            EXPECT_EQ(stage.particleTimer[0], 0);
        }
    }
    // Free now: no more calls.
    const Calls after = Draw();
    EXPECT_TRUE(Named(after, "PaintCircle").empty());
    EXPECT_TRUE(Named(after, "SetBlendMode").empty());
}

// Normal mode and free play share the blue; hard mode is yellow and the third mode red.
TEST_F(DrawStageTest, ParticleColourFollowsTheMode) {
    const struct {
        int mode;
        int r, g, b;
    } cases[] = {{kModeNormal, 64, 64, 255},
                 {kModeHard, 255, 255, 64},
                 {kModeThird, 255, 64, 64},
                 {kModeFreePlay, 64, 64, 255}};
    for (const auto& c : cases) {
        game.gameMode = c.mode;
        stage.particleTimer[7] = 0;
        SpawnParticle(50.0f, 50.0f);
        const Calls circles = Named(Draw(), "PaintCircle");
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_EQ(circles[0].args[3], double(MakeColor(c.r, c.g, c.b))) << c.mode;
        // All slots are cleared after each case, so the next spawn again makes the one and only
        // circle.
        for (int& timer : stage.particleTimer) timer = 0;
    }
}

TEST_F(DrawStageTest, AFullPoolDrawsThirtyCirclesEachBetweenItsBlendCalls) {
    // Thirty spawns fill the pool, so the one at x 300 is dropped.
    for (int i = 0; i < 31; ++i) SpawnParticle(10.0f * i, 20.0f);   // the 31st finds no slot
    const Calls calls = Draw();
    std::vector<std::string> names;
    for (const KitCall& call : calls) {
        if (call.name == "SetBlendMode" || call.name == "PaintCircle") names.push_back(call.name);
    }
    // 30 particles times (blend, circle, blend) gives 90 calls, with no other blend or circle call
    // between them.
    ASSERT_EQ(names.size(), 90u);
    for (size_t i = 0; i < names.size(); i += 3) {
        EXPECT_EQ(names[i], "SetBlendMode");
        EXPECT_EQ(names[i + 1], "PaintCircle");
        EXPECT_EQ(names[i + 2], "SetBlendMode");
    }
    // With the camera at 0, the thirtieth circle is at 10 × 29 = 290. That is the last spawn that
    // found a slot.
    EXPECT_EQ(Named(calls, "PaintCircle")[29].args[0], 290.0);
}

TEST_F(DrawStageTest, PlayerSpriteFrameFollowsTheMillisecondClock) {
    struct Case {
        int first, count, fps, ms;
        int tile;
    };
    // More traces: 1350 ms at 10 a second is 13 frames, 13 mod 4 = 1, tile 2. 500 ms at 6 a second
    // is 3 frames, tile 4. At the clock's top, 20 a second gives 42949672 frames, which is 0 mod
    // 4, tile 1.
    const Case cases[] = {
        {1, 4, 10, 1234, 1},                              // 12 frames in: 12 mod 4 = 0
        {1, 4, 10, 1350, 2},       {1, 4, 14, 1000, 3},   // 1000 / 71.42857 = 14.0000..: 14 mod 4 = 2
        {1, 4, 6, 500, 4},         {5, 1, 20, 777, 5},
        {0, 1, 0, 5000, 0},                              // no speed: the first frame whatever the clock
        {1, 4, 0, 999, 1},         {1, 4, -3, 999, 1},   // a negative speed is no speed either
        {6, 0, 10, 1234, 6},                             // no frames counts as one
        {1, -2, 10, 1234, 1},      {1, 4, 14, 0x7fffffff, 3},   // the clock's top value: 30064770 frames in
        {1, 4, 20, 0x7fffffff, 1},
    };
    // The sprite centre is the player minus the camera, cut to whole pixels: 300.7 − 100 gives
    // 200, and 200.2 − 50 gives 150.
    stage.playerX = 300.7f;
    stage.playerY = 200.2f;
    stage.cameraX = 100.0f;
    stage.cameraY = 50.0f;
    for (const Case& c : cases) {
        Player.animFirst = c.first;
        Player.animCount = c.count;
        Player.animFps = c.fps;
        KitSetTickMs(c.ms);
        const auto pictures = Pictures(Draw());
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].handle, media.charImages[c.tile])
            << c.first << "/" << c.count << "/" << c.fps << " at " << c.ms;
        EXPECT_EQ(pictures[0].x, 200);
        EXPECT_EQ(pictures[0].y, 150);
    }
}

TEST_F(DrawStageTest, PlayerSpriteTurnsAndMirrors) {
    // The spin angle passes through unchanged as the picture angle, and facingLeft as the mirror
    // flag. The scale stays 1.
    Player.spinAngle = 2.5f;
    Player.facingLeft = 1;
    auto pictures = Pictures(Draw());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].angle, 2.5);
    EXPECT_EQ(pictures[0].mirror, 1);
    EXPECT_EQ(pictures[0].scale, 1.0);
}

TEST_F(DrawStageTest, ProgramStartPlayerWithAnEmptyRecordIsDrawnWithoutFault) {
    // A default-built record with no speed picks charImages[0] whatever the clock reads.
    Player = PlayerRecord{};   // what the first frame would see before a reset
    KitSetTickMs(12345);
    const auto pictures = Pictures(Draw());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].handle, media.charImages[0]);
}

TEST_F(DrawStageTest, DrawingChangesNoCellPlayerOrCamera) {
    PutCell(3, 3, 'c');
    PutCell(4, 4, 'X');
    PutCell(5, 5, 'a');
    // A copy of every map byte is taken before the draw, so any write to any cell would show up.
    const std::vector<unsigned char> before(grid.stageMap, grid.stageMap + kCells);
    const PlayerRecord player = Player;
    Draw();
    EXPECT_EQ(std::vector<unsigned char>(grid.stageMap, grid.stageMap + kCells), before);
    EXPECT_EQ(Player.state, player.state);
    EXPECT_EQ(stage.playerX, 100.0f);
    EXPECT_EQ(stage.cameraX, 0.0f);
    EXPECT_EQ(stage.cameraY, 0.0f);
}

// The picture is centred on the cell's point (160, 160) with the camera at 0. The pixel at y 300
// is far from it and keeps the sky.
TEST_F(DrawStageTest, GroundPicturesReachTheBackBuffer) {
    // A filled ground cell covers its square: no sky left in its middle.
    stage.playerX = -5000.0f;
    PutCell(5, 5, 'H');
    Draw();
    EXPECT_NE(KitReadPixel(160, 160), 0x00ffffu);
    EXPECT_EQ(KitReadPixel(160, 300), 0x00ffffu);
}

}   // namespace
