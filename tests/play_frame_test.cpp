// The stage-play frame through scripted frames: the pause machine and its
// menu, the ready-and-go banner, the clock and its sounds, the give-up key,
// the respawn, the trail particle, the popup, time over, the fall of an out
// player and the camera.
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/draw_stage.h"
#include "game/frame.h"
#include "game/media.h"
#include "game/player.h"
#include "game/scene_play.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_support.h"

namespace {

using Calls = std::vector<KitCall>;

constexpr int kKeyZ = 44;

using Sounds = std::vector<int>;

std::string& DataDir() {
    static std::string dir = qt::MakeDataDir();
    return dir;
}

int Count(const Calls& calls, const std::string& name) {
    int n = 0;
    for (const KitCall& call : calls) n += call.name == name;
    return n;
}

class PlayFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qt::StartHeadlessGame(DataDir()), 1);
        // A stage in progress past its ready phase, the player in the air
        // over an empty grid.
        scene = kScenePlay;
        gameMode = kModeNormal;
        ResetPlayer();
        playerX = prevPlayerX = 2000.0f;
        playerY = prevPlayerY = 200.0f;
        cameraX = 1780.0f;
        cameraY = 56.0f;
        readyCountdown = -45;
        timeLeft = 18000;
        RefreshCellGrid();
    }
    void TearDown() override { qt::StopHeadlessGame(); }

    void Restart() {
        TearDown();
        SetUp();
    }

    // Ground under the player, standing on it (columns 40 to 90, row 7).
    void StandOnFloor() {
        for (int column = 40; column <= 90; ++column) stageMap[CellIndex(column, 7)] = 'H';
        playerY = prevPlayerY = 192.0f;
        Player.state = kPlayerGround;
        onGround = 1;
        RefreshCellGrid();
    }

    // One game frame with these keys held (scan codes), as the frame loop
    // runs it: input flags, then the scene.
    void Frame(std::initializer_list<int> keys = {}) {
        KitReleaseAllKeys();
        KitSetPadBits(0);
        for (int key : keys) KitSetKeyHeld(key, true);
        KitClearAudioEvents();
        KitClearRecordedCalls();
        KitSetCallRecording(true);
        UpdateFrame();
        KitSetCallRecording(false);
        calls = KitRecordedCalls();
    }

    // ScenePlay alone, with the held flags as they stand (for the title's
    // backdrop, which the title scene calls with scene 4).
    void PlayOnly() {
        KitClearAudioEvents();
        KitClearRecordedCalls();
        KitSetCallRecording(true);
        ScenePlay();
        KitSetCallRecording(false);
        calls = KitRecordedCalls();
    }

    // The sound slots requested in the last frame, in order.
    std::vector<int> Played() const {
        std::vector<int> slots;
        for (const KitAudioEvent& event : KitAudioEvents()) {
            if (event.kind != KitAudioEvent::PlaySound) continue;
            int found = -1;
            for (int slot = 0; slot < 22; ++slot) {
                if (soundSlot[slot] == event.handle) found = slot;
            }
            slots.push_back(found);
        }
        return slots;
    }

    std::vector<std::string> TextsDrawn() const {
        std::vector<std::string> texts;
        for (const KitCall& call : calls) {
            if (call.name == "DrawTextFormat" || call.name == "DrawTextAt") texts.push_back(call.text);
        }
        return texts;
    }

    bool Drew(const std::string& text) const {
        for (const std::string& t : TextsDrawn()) {
            if (t == text) return true;
        }
        return false;
    }

    Calls calls;
};

TEST_F(PlayFrameTest, SpacePausesOnThePressAndResumesOnTheNextRelease) {
    StandOnFloor();   // Right is held all along, so a running frame moves the player
    struct Step {
        bool space;
        int state;
        Sounds sounds;
        bool runs;   // the rest of the frame ran: the clock ticked
    };
    const Step steps[] = {
        {true, kPauseHeld, {kSoundEnter}, false},
        {true, kPauseHeld, {}, false},
        {false, kPauseReleased, {}, false},
        {false, kPauseReleased, {}, false},
        {true, kPauseResuming, {}, false},
        {true, kPauseResuming, {}, false},
        {false, kPauseOff, {kSoundCancel}, true},
        {false, kPauseOff, {}, true},
    };
    int n = 0;
    for (const Step& step : steps) {
        ++n;
        const int clock = timeLeft;
        const float x = playerX;
        if (step.space) Frame({kKeySpace, kKeyRight}); else Frame({kKeyRight});
        EXPECT_EQ(pauseState, step.state) << "frame " << n;
        EXPECT_EQ(Played(), step.sounds) << "frame " << n;
        EXPECT_EQ(timeLeft, clock - (step.runs ? 1 : 0)) << "frame " << n;
        if (step.runs) {
            EXPECT_GT(playerX, x) << "frame " << n << ": the frame of resume moves the player";
        } else {
            EXPECT_EQ(playerX, x) << "frame " << n;
        }
        // The box shows what the previous frame left.
        EXPECT_EQ(Count(calls, "DrawRect") == 2, n >= 2 && n <= 7) << "frame " << n;
    }
}

TEST_F(PlayFrameTest, PausedFramesStillAgeTheParticlesButFreezeEverythingElse) {
    SpawnParticle(2000.0f, 200.0f);
    bonusPopupTimer = 5;
    readyCountdown = 30;
    Frame({kKeySpace});
    Frame();
    EXPECT_EQ(particleTimer[0], 9);
    EXPECT_EQ(bonusPopupTimer, 5);
    EXPECT_EQ(readyCountdown, 30);
    EXPECT_FALSE(Drew("Ready"));
    EXPECT_FALSE(Drew("+5"));
    EXPECT_EQ(cameraX, 1780.0f);
}

TEST_F(PlayFrameTest, AConfirmOnTheFrameThatPausesClosesThePauseAgain) {
    Frame({kKeySpace, kKeyZ});
    EXPECT_EQ(pauseState, kPauseOff);
    EXPECT_EQ(Played(), (Sounds{kSoundEnter, kSoundEnter}));
    EXPECT_EQ(jumpLatch, 1);
    EXPECT_EQ(timeLeft, 18000);   // the pause menu ends the frame
    // Space still held: it pauses again on the next frame.
    Frame({kKeySpace, kKeyZ});
    EXPECT_EQ(pauseState, kPauseHeld);
    EXPECT_EQ(Played(), Sounds{kSoundEnter});
}

TEST_F(PlayFrameTest, PauseMenuMovesItsCursorByEdgesAndWraps) {
    pauseState = kPauseReleased;
    struct Step {
        std::initializer_list<int> keys;
        int cursor;
        Sounds sounds;
    };
    const Step steps[] = {
        {{kKeyUp}, 1, {kSoundCursor}},     // up from 0 wraps to 1
        {{kKeyUp}, 1, {}},                 // held: no edge
        {{}, 1, {}},
        {{kKeyDown}, 0, {kSoundCursor}},   // down from 1 wraps to 0
        {{}, 0, {}},
        {{kKeyUp, kKeyDown}, 0, {kSoundCursor, kSoundCursor}},   // both edges cancel out
    };
    int n = 0;
    for (const Step& step : steps) {
        ++n;
        Frame(step.keys);
        EXPECT_EQ(pauseCursor, step.cursor) << "step " << n;
        EXPECT_EQ(Played(), step.sounds) << "step " << n;
        EXPECT_EQ(pauseState, kPauseReleased) << "step " << n;
    }
}

TEST_F(PlayFrameTest, PauseMenuContinuesOrQuitsToTheTitleOnAConfirmEdge) {
    struct Case {
        int cursor;
        int scene;
        int halts;
    };
    for (const Case& c : {Case{0, kScenePlay, 0}, Case{1, kSceneTitle, 6}}) {
        Restart();
        pauseState = kPauseReleased;
        pauseCursor = c.cursor;
        jumpLatch = 1;
        Frame({kKeyZ});   // a held confirm from before does nothing
        EXPECT_EQ(pauseState, kPauseReleased);
        Frame();
        EXPECT_EQ(jumpLatch, 0);
        Frame({kKeyZ});
        EXPECT_EQ(pauseState, kPauseOff) << c.cursor;
        EXPECT_EQ(pauseCursor, 0) << c.cursor;
        EXPECT_EQ(scene, c.scene) << c.cursor;
        EXPECT_EQ(jumpLatch, 1) << c.cursor;
        EXPECT_EQ(Played(), Sounds{kSoundEnter}) << c.cursor;
        EXPECT_EQ(Count(calls, "HaltMusic"), c.halts) << c.cursor;
        EXPECT_EQ(timeLeft, 18000) << c.cursor;
    }
}

TEST_F(PlayFrameTest, ResumingBySpaceKeepsTheCursorForTheNextPause) {
    pauseState = kPauseResuming;
    pauseCursor = 1;
    Frame();
    EXPECT_EQ(pauseState, kPauseOff);
    EXPECT_EQ(pauseCursor, 1);
}

TEST_F(PlayFrameTest, ReadyAndGoRunNinetyFramesWithTheShotOnTheFortyFifth) {
    StandOnFloor();
    readyCountdown = 45;
    stageIndex = 2;
    timeLeft = 7230;
    for (int frame = 1; frame <= 92; ++frame) {
        const int clock = timeLeft;
        Frame();
        const bool ready = frame <= 44;
        const bool go = frame >= 45 && frame <= 90;
        EXPECT_EQ(Drew("Ready"), ready) << frame;
        EXPECT_EQ(Drew("ＧＯ！"), go) << frame;
        EXPECT_EQ(Drew("STAGE3"), frame <= 90) << frame;
        EXPECT_EQ(Played() == Sounds{kSoundShot}, frame == 45) << frame;
        EXPECT_EQ(timeLeft, clock - (frame >= 45 ? 1 : 0)) << frame;
        EXPECT_EQ(readyCountdown, frame <= 90 ? 45 - frame : -45) << frame;
        if (frame == 1) {
            // The limit rounded up, the banner over the clock.
            const auto texts = TextsDrawn();
            ASSERT_EQ(texts.size(), 5u);
            EXPECT_EQ(texts[2], "STAGE3");
            EXPECT_EQ(texts[3], "制限時間121秒");
            EXPECT_EQ(texts[4], "Ready");
        }
    }
}

TEST_F(PlayFrameTest, FreePlayBannerShowsNoStageOrLimit) {
    gameMode = kModeFreePlay;
    readyCountdown = 10;
    Frame();
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"経過時間:0", "経過時間:0", "Ready"}));
}

TEST_F(PlayFrameTest, APauseDuringReadyFreezesTheCount) {
    StandOnFloor();
    readyCountdown = 20;
    Frame({kKeySpace});
    EXPECT_EQ(readyCountdown, 20);
    EXPECT_FALSE(Drew("Ready"));
    Frame();
    Frame({kKeySpace});
    Frame();   // resumes and counts in the same frame
    EXPECT_EQ(pauseState, kPauseOff);
    EXPECT_EQ(readyCountdown, 19);
    EXPECT_TRUE(Drew("Ready"));
}

TEST_F(PlayFrameTest, CountdownSoundsOnTheLastElevenWholeSeconds) {
    struct Case {
        int mode, before, after;
        Sounds sounds;
        int scene;
    };
    const Case cases[] = {
        {0, 721, 720, {}, kScenePlay},
        {0, 661, 660, {kSoundCountdown}, kScenePlay},
        {1, 601, 600, {kSoundCountdown}, kScenePlay},
        {2, 121, 120, {kSoundCountdown}, kScenePlay},
        {0, 61, 60, {kSoundCountdown}, kScenePlay},
        {0, 60, 59, {}, kScenePlay},
        {0, 1, 0, {kSoundOut}, kSceneTimeOver},   // no countdown at 0, time over instead
        {3, 600, 600, {kSoundCountdown}, kScenePlay},   // free play: every frame
        {3, 601, 601, {}, kScenePlay},
    };
    for (const Case& c : cases) {
        Restart();
        gameMode = c.mode;
        timeLeft = c.before;
        Frame();
        EXPECT_EQ(timeLeft, c.after) << c.mode << "/" << c.before;
        EXPECT_EQ(Played(), c.sounds) << c.mode << "/" << c.before;
        EXPECT_EQ(scene, c.scene) << c.mode << "/" << c.before;
    }
}

TEST_F(PlayFrameTest, ElevenCountdownSoundsFrom661FramesDownToTimeOver) {
    StandOnFloor();
    timeLeft = 661;
    int countdowns = 0;
    for (int frame = 0; frame < 661; ++frame) {
        Frame();
        for (int slot : Played()) countdowns += slot == kSoundCountdown;
    }
    EXPECT_EQ(countdowns, 11);
    EXPECT_EQ(timeLeft, 0);
    EXPECT_EQ(scene, kSceneTimeOver);
}

TEST_F(PlayFrameTest, FreePlayStopwatchCountsUpTo9999) {
    gameMode = kModeFreePlay;
    elapsedFrames = 9997;
    timeLeft = 500;
    for (int expected : {9998, 9999, 9999}) {
        Frame();
        EXPECT_EQ(elapsedFrames, expected);
        EXPECT_EQ(timeLeft, 500);
    }
}

TEST_F(PlayFrameTest, TimeOverShowsTheStandPictureStopsTheMusicAndLeaves) {
    timeLeft = 1;
    Player.animFirst = 1;
    Player.animCount = 4;
    Player.animFps = 14;
    Frame();
    EXPECT_EQ(scene, kSceneTimeOver);
    EXPECT_EQ(Player.animFirst, Player.standFirst);
    EXPECT_EQ(Player.animCount, Player.standCount);
    EXPECT_EQ(Player.animFps, Player.standFps);
    EXPECT_EQ(Count(calls, "HaltMusic"), 6);
    EXPECT_EQ(Played(), Sounds{kSoundOut});
}

TEST_F(PlayFrameTest, GiveUpKeyInTimedModesOnly) {
    struct Case {
        int mode, ready, state;
        bool givesUp;
    };
    const Case cases[] = {
        {kModeNormal, -45, kPlayerAir, true}, {kModeHard, 45, kPlayerAir, true},   // during "Ready"
        {kModeThird, -45, kPlayerOut, true},   // while out
        {kModeFreePlay, -45, kPlayerAir, false}, {kModeFreePlay, 45, kPlayerAir, false},
    };
    for (const Case& c : cases) {
        Restart();
        gameMode = c.mode;
        readyCountdown = c.ready;
        Player.state = c.state;
        Frame({kKeyF2});
        EXPECT_EQ(scene, c.givesUp ? kSceneTimeOver : kScenePlay) << c.mode;
        EXPECT_EQ(Played(), c.givesUp ? Sounds{kSoundOut} : Sounds{}) << c.mode;
        EXPECT_EQ(Count(calls, "HaltMusic"), c.givesUp ? 6 : 0) << c.mode;
    }
}

TEST_F(PlayFrameTest, GoalWinsOverTheGiveUpKeyButTimeOverWinsOverTheGoal) {
    // The player stands on the goal cell.
    const int column = 62, row = 6;
    playerX = prevPlayerX = 32.0f * column;
    playerY = prevPlayerY = 32.0f * row;
    stageMap[CellIndex(column, row)] = 'Z';
    RefreshCellGrid();
    Frame({kKeyF2});
    EXPECT_EQ(scene, kSceneGoal);

    Restart();
    playerX = prevPlayerX = 32.0f * column;
    playerY = prevPlayerY = 32.0f * row;
    stageMap[CellIndex(column, row)] = 'Z';
    RefreshCellGrid();
    timeLeft = 1;
    Frame();
    EXPECT_EQ(scene, kSceneTimeOver);
}

TEST_F(PlayFrameTest, RespawnRestoresTheStageButNotTakenTimeBonusesOrCheckpoints) {
    const int star = CellIndex(10, 5), bonus = CellIndex(11, 5), flag = CellIndex(12, 5),
              block = CellIndex(13, 5), grabbed = CellIndex(14, 5);
    savedMap[star] = 'c';
    savedMap[bonus] = 'f';
    savedMap[flag] = 'd';
    savedMap[block] = 'B';
    savedMap[grabbed] = 'f';
    stageMap[star] = '.';
    stageMap[bonus] = '.';
    stageMap[flag] = '.';
    stageMap[block] = 'F';
    stageMap[grabbed] = 'X';   // not '.': back to what was saved
    stars = 7;
    starsAtCheckpoint = 3;
    respawnX = 320.0f;
    respawnY = 400.0f;
    timeLeft = 5000;
    Player.state = kPlayerOut;
    Player.vy = 20;
    playerY = 810.0f;
    Frame();
    EXPECT_EQ(stageMap[star], 'c');
    EXPECT_EQ(stageMap[bonus], '.');
    EXPECT_EQ(stageMap[flag], '.');
    EXPECT_EQ(stageMap[block], 'B');
    EXPECT_EQ(stageMap[grabbed], 'f');
    EXPECT_EQ(stars, 3);
    EXPECT_EQ(timeLeft, 4999);
    EXPECT_EQ(playerX, 320.0f);
    EXPECT_EQ(playerY, 368.0f);
    EXPECT_EQ(prevPlayerX, 320.0f);
    EXPECT_EQ(prevPlayerY, 368.0f);
    EXPECT_EQ(Player.state, kPlayerHover);
    EXPECT_EQ(Player.stateTimer, -30);
    EXPECT_EQ(Player.vy, 0);
    EXPECT_EQ(Player.vx, 0.0f);
    EXPECT_EQ(Player.spinAngle, 0.0f);
    EXPECT_EQ(onGround, 0);
    EXPECT_EQ(Played(), Sounds{kSoundOut});
    EXPECT_EQ(scene, kScenePlay);
}

TEST_F(PlayFrameTest, AFallInModeTwoEndsTheStageWithTwoOutSounds) {
    gameMode = kModeThird;
    respawnX = 320.0f;
    respawnY = 400.0f;
    Player.state = kPlayerOut;
    playerY = 900.0f;
    Frame();
    EXPECT_EQ(Played(), (Sounds{kSoundOut, kSoundOut}));
    EXPECT_EQ(Count(calls, "HaltMusic"), 6);
    EXPECT_EQ(scene, kSceneTimeOver);
    // The rest of the frame ran with the player at the respawn point.
    EXPECT_EQ(playerX, 320.0f);
    EXPECT_EQ(playerY, 368.0f);
    EXPECT_EQ(prevPlayerY, 368.0f);
    // The next frame is the time-over scene's: play does not run on.
    const int clock = timeLeft;
    Frame();
    EXPECT_EQ(timeLeft, clock);
    EXPECT_EQ(Player.stateTimer, -30);
}

TEST_F(PlayFrameTest, AnOutPlayerFallsAndSpinsUntilTheRespawn) {
    Player.state = kPlayerOut;
    Player.vy = -7;
    Player.spinAngle = 1.0f;
    Frame();
    EXPECT_EQ(playerY, 197.0f);   // -7 / 2 is -3
    EXPECT_EQ(Player.vy, -6);
    EXPECT_FLOAT_EQ(Player.spinAngle, 1.4f);
}

TEST_F(PlayFrameTest, TrailParticleWhenTheMoveExceedsTenWholePixels) {
    scene = kSceneTitle;   // the backdrop: no movement of its own
    struct Case {
        float dx, dy;
        bool spawns;
    };
    const Case cases[] = {
        {10.9f, 0.0f, false}, {11.0f, 0.0f, true},  {-10.9f, 0.0f, false}, {-11.0f, 0.0f, true},
        {0.0f, 10.9f, false}, {0.0f, -11.0f, true}, {10.0f, 10.0f, false},
    };
    for (const Case& c : cases) {
        for (int& timer : particleTimer) timer = 0;
        prevPlayerX = 2000.0f;
        prevPlayerY = 200.0f;
        playerX = prevPlayerX - c.dx;
        playerY = prevPlayerY - c.dy;
        PlayOnly();
        EXPECT_EQ(particleTimer[0], c.spawns ? 1 : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(particleTimer[1], 0);
        if (c.spawns) {
            EXPECT_EQ(particlePos[0].x, playerX);
            EXPECT_EQ(particlePos[0].y, playerY);
        }
        EXPECT_EQ(prevPlayerX, playerX);
        EXPECT_EQ(prevPlayerY, playerY);
    }
}

TEST_F(PlayFrameTest, CameraStepsTowardThePlaceThePlayerFaces) {
    scene = kSceneTitle;
    struct Case {
        const char* what;
        float prev, now;
        int facingLeft, warp;
        float camera;     // before the frame
        float expected;   // after
    };
    const Case cases[] = {
        // d = 6.9: s = 4; camera far left of the target steps right by 4.
        {"d 6.9", 2000.0f, 1993.1f, 0, 0, 1000.0f, (1000.0f - (2000.0f - 1993.1f)) + 4.0f},
        // d = -13: s = 7; camera right of the target steps left by 7.
        {"d -13", 2000.0f, 2013.0f, 0, 0, 3000.0f, 3013.0f - 7.0f},
        // d = 0.5: s = 1.
        {"d 0.5", 2000.0f, 1999.5f, 0, 0, 100.0f, 99.5f + 1.0f},
        // A step up past the target is taken back: the camera keeps the move.
        // (d = -4, s = 3, target 1784.)
        {"up past", 2000.0f, 2004.0f, 0, 0, 1778.0f, 1782.0f},
        // Right of the target by 1: steps down once even past it.
        {"down past", 2000.0f, 2004.0f, 0, 0, 1781.0f, 1782.0f},
        // Facing left aims 420 pixels from the left edge.
        {"left", 2000.0f, 1990.0f, 1, 0, 1000.0f, 990.0f + 6.0f},
        {"left at target", 2000.0f, 1990.0f, 1, 0, 1580.0f, 1570.0f},
        // Standing still: no step whatever the distance.
        {"still", 2000.0f, 2000.0f, 0, 0, 500.0f, 500.0f},
        // A warp keeps the camera where it is, within the limits.
        {"warp", 2000.0f, 2100.0f, 0, 1, 500.0f, 500.0f},
        {"warp limit", 2000.0f, 2100.0f, 0, 2, -30.0f, 0.0f},
        // The limits of the stage.
        {"left end", 200.0f, 190.0f, 1, 0, 0.0f, 0.0f},
        {"right end", 12700.0f, 12706.0f, 0, 0, 12144.0f, 12144.0f},
    };
    for (const Case& c : cases) {
        prevPlayerX = c.prev;
        playerX = c.now;
        Player.facingLeft = static_cast<std::uint8_t>(c.facingLeft);
        warpPhase = c.warp;
        cameraX = c.camera;
        PlayOnly();
        EXPECT_EQ(cameraX, c.expected) << c.what;
    }
}

TEST_F(PlayFrameTest, CameraFollowsThePlayersHeightWithinItsLimits) {
    scene = kSceneTitle;
    for (auto [y, expected] : {std::pair{-200.0f, -300.0f}, {400.0f, 144.0f}, {200.0f, 56.0f},
                               {-156.0f, -300.0f}, {288.0f, 144.0f}}) {
        playerY = prevPlayerY = y;
        PlayOnly();
        EXPECT_EQ(cameraY, expected) << y;
    }
}

TEST_F(PlayFrameTest, CameraKeepsARunningPlayer220PixelsFromTheLeftEdge) {
    // Moving right at 6 px a frame with the camera at its target.
    scene = kSceneTitle;
    for (int frame = 0; frame < 10; ++frame) {
        playerX = prevPlayerX + 6.0f;
        PlayOnly();
        EXPECT_EQ(playerX - cameraX, 220.0f) << frame;
    }
}

TEST_F(PlayFrameTest, BonusPopupRisesOverFiftyFrames) {
    scene = kSceneTitle;
    bonusPopupTimer = 1;
    bonusPopupX = 2100.0f;
    bonusPopupY = 150.0f;
    const KitColor blue = MakeColor(0, 0, 255);
    for (int frame = 1; frame <= 51; ++frame) {
        PlayOnly();
        std::vector<KitCall> popups;
        for (const KitCall& call : calls) {
            if (call.text == "+5") popups.push_back(call);
        }
        if (frame <= 50) {
            ASSERT_EQ(popups.size(), 1u) << frame;
            EXPECT_EQ(popups[0].args, (std::vector<double>{320, double(94 - (frame - 1)), double(blue), 0}))
                << frame;
            EXPECT_EQ(bonusPopupTimer, frame < 50 ? frame + 1 : 0) << frame;
        } else {
            EXPECT_TRUE(popups.empty());
        }
    }
}

TEST_F(PlayFrameTest, StandingPlayerOverFreeCellsDrops) {
    scene = kSceneTitle;
    Player.state = kPlayerGround;
    Player.vy = 3;
    PlayOnly();
    EXPECT_EQ(Player.state, kPlayerAir);
    EXPECT_EQ(Player.vy, 0);
}

TEST_F(PlayFrameTest, StandingCheckTakesTheGridSquaresStrictly) {
    // A standing player inside one ground cell (column 62, row 6) with free
    // air around it. A free square that overlaps the box drops it (state 1);
    // one that only touches does not, and the ground then crushes a player
    // at its centre (state 8) or pushes an off-centre one aside, still
    // standing (state 0). A position that is no number touches nothing.
    struct Case {
        float x, y;
        int state;
    };
    const Case cases[] = {
        {1984.0f, 192.0f, kPlayerOut},    {1984.0f, 192.5f, kPlayerAir},
        {1984.0f, 191.5f, kPlayerAir},    {1991.9f, 192.0f, kPlayerGround},
        {1992.1f, 192.0f, kPlayerAir},    {1976.0f, 192.0f, kPlayerGround},
        {1975.9f, 192.0f, kPlayerAir},    {1984.0f, NAN, kPlayerGround},
        {NAN, 192.0f, kPlayerGround},
    };
    for (const Case& c : cases) {
        Restart();
        scene = kSceneTitle;   // no movement of its own
        stageMap[CellIndex(62, 6)] = 'H';
        RefreshCellGrid();
        playerX = prevPlayerX = c.x;
        playerY = prevPlayerY = c.y;
        Player.state = kPlayerGround;
        onGround = 0;
        PlayOnly();
        EXPECT_EQ(Player.state, c.state) << c.x << ", " << c.y;
    }
}

TEST_F(PlayFrameTest, PlayerStandsOnGroundFrameAfterFrame) {
    // Flat ground under the player: the drop and the snap cancel out.
    for (int column = 50; column < 80; ++column) stageMap[CellIndex(column, 10)] = 'H';
    playerX = prevPlayerX = 2000.0f;
    playerY = prevPlayerY = 320.0f - 32.0f;
    Player.state = kPlayerGround;
    onGround = 1;
    RefreshCellGrid();
    for (int frame = 0; frame < 20; ++frame) {
        Frame();
        EXPECT_EQ(Player.state, kPlayerGround) << frame;
        EXPECT_EQ(playerY, 288.0f) << frame;
    }
}

TEST_F(PlayFrameTest, TitleBackdropSkipsThePlayersOwnSteps) {
    scene = kSceneTitle;
    readyCountdown = 45;
    Player.vx = 5.0f;
    Player.vy = 10;
    KitSetKeyHeld(kKeySpace, true);
    KitSetKeyHeld(kKeyF2, true);
    PlayOnly();
    EXPECT_EQ(readyCountdown, 45);
    EXPECT_EQ(timeLeft, 18000);
    EXPECT_EQ(pauseState, kPauseOff);
    EXPECT_EQ(scene, kSceneTitle);
    EXPECT_EQ(playerX, 2000.0f);
    EXPECT_EQ(playerY, 200.0f);
    EXPECT_EQ(Count(calls, "IsKeyHeld"), 0);
    EXPECT_TRUE(TextsDrawn().empty());
}

TEST_F(PlayFrameTest, TitleBackdropRunsAStandingPauseMenuAndEndsThere) {
    scene = kSceneTitle;
    pauseState = kPauseReleased;
    upHeld = 1;
    upLatch = 0;
    const float camera = cameraX = 700.0f;
    PlayOnly();
    EXPECT_EQ(pauseCursor, 1);
    EXPECT_EQ(Played(), Sounds{kSoundCursor});
    EXPECT_EQ(cameraX, camera);
    EXPECT_EQ(Count(calls, "IsKeyHeld"), 0);
    jumpHeld = 1;
    jumpLatch = 0;
    PlayOnly();
    EXPECT_EQ(pauseState, kPauseOff);
    EXPECT_EQ(scene, kSceneTitle);
    EXPECT_EQ(Count(calls, "HaltMusic"), 6);
}

TEST_F(PlayFrameTest, TitleBackdropStillEndsOnARunOutClock) {
    scene = kSceneTitle;
    timeLeft = 0;
    PlayOnly();
    EXPECT_EQ(scene, kSceneTimeOver);
    EXPECT_EQ(Played(), Sounds{kSoundOut});
}

}  // namespace
