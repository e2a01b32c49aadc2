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
#include "game/input.h"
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

// The scan code of the confirm key. A frame holding it sets input.jumpLatch in the tests below.
constexpr int kKeyZ = 44;

using Sounds = std::vector<int>;

// Built once on first use and shared by every test in this file.
std::string& DataDir() {
    static std::string dir = qt::MakeDataDir();
    return dir;
}

// Counts the recorded calls with this name, for HaltMusic, DrawRect and IsKeyHeld.
int Count(const Calls& calls, const std::string& name) {
    int n = 0;
    for (const KitCall& call : calls) n += call.name == name;
    return n;
}

class PlayFrameTest : public ::testing::Test {
protected:
    // readyCountdown −45 is the value the banner leaves once it is done. The camera is at 2000 −
    // 220 = 1780, the horizontal target of a player facing right, and at 200 − 144 = 56
    // vertically. So a frame with no move keeps it still.
    void SetUp() override {
        ASSERT_EQ(qt::StartHeadlessGame(DataDir()), 1);
        // A stage in progress past its ready phase, the player in the air
        // over an empty grid.
        game.scene = kScenePlay;
        game.gameMode = kModeNormal;
        ResetPlayer();
        stage.playerX = stage.prevPlayerX = 2000.0f;
        stage.playerY = stage.prevPlayerY = 200.0f;
        stage.cameraX = 1780.0f;
        stage.cameraY = 56.0f;
        stage.readyCountdown = -45;
        stage.timeLeft = 18000;
        RefreshCellGrid();
    }
    void TearDown() override { qt::StopHeadlessGame(); }

    // A full stop and start, so table-driven cases each begin from the state SetUp gives.
    void Restart() {
        TearDown();
        SetUp();
    }

    // Ground under the player, standing on it (columns 40 to 90, row 7).
    void StandOnFloor() {
        // Row 7 begins at y 224, so y 192 puts the player one cell above it. The grid is refreshed
        // after the bytes change, as SetUp does.
        for (int column = 40; column <= 90; ++column) grid.stageMap[CellIndex(column, 7)] = 'H';
        stage.playerY = stage.prevPlayerY = 192.0f;
        Player.state = kPlayerGround;
        stage.onGround = 1;
        RefreshCellGrid();
    }

    // One game frame with these keys held (scan codes), as the frame loop
    // runs it: input flags, then the scene.
    void Frame(std::initializer_list<int> keys = {}) {
        // All keys and pad bits are released first, so only the listed keys are held this frame.
        // Audio and the call record are cleared, so Played and calls hold this frame alone.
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
        // No key is touched, so the input flags stay as earlier frames or the test left them.
        KitClearAudioEvents();
        KitClearRecordedCalls();
        KitSetCallRecording(true);
        ScenePlay();
        KitSetCallRecording(false);
        calls = KitRecordedCalls();
    }

    // The sound slots requested in the last frame, in order.
    std::vector<int> Played() const {
        // Turns each played handle back into its slot number. A handle in no slot gives −1, and if
        // slots share a handle the highest one wins.
        std::vector<int> slots;
        for (const KitAudioEvent& event : KitAudioEvents()) {
            if (event.kind != KitAudioEvent::PlaySound) continue;
            int found = -1;
            for (int slot = 0; slot < kSoundSlots; ++slot) {
                if (media.soundSlot[slot] == event.handle) found = slot;
            }
            slots.push_back(found);
        }
        return slots;
    }

    std::vector<std::string> TextsDrawn() const {
        std::vector<std::string> texts;
        for (const KitCall& call : calls) {
            // Both text calls are kept, in drawing order, so index checks on TextsDrawn follow the
            // screen order.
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

    // The call record of the last Frame or PlayOnly.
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
    // Space down enters Held with the enter sound, and Released on letting go. Down again gives
    // Resuming, and letting go ends the pause with the cancel sound. The player moves on that same
    // frame.
    const Step steps[] = {
        {true, kPauseHeld, {kSoundEnter}, false}, {true, kPauseHeld, {}, false},
        {false, kPauseReleased, {}, false},       {false, kPauseReleased, {}, false},
        {true, kPauseResuming, {}, false},        {true, kPauseResuming, {}, false},
        {false, kPauseOff, {kSoundCancel}, true}, {false, kPauseOff, {}, true},
    };
    int n = 0;
    for (const Step& step : steps) {
        ++n;
        const int clock = stage.timeLeft;
        const float x = stage.playerX;
        if (step.space) Frame({kKeySpace, kKeyRight});
        else Frame({kKeyRight});
        EXPECT_EQ(stage.pauseState, step.state) << "frame " << n;
        EXPECT_EQ(Played(), step.sounds) << "frame " << n;
        EXPECT_EQ(stage.timeLeft, clock - (step.runs ? 1 : 0)) << "frame " << n;
        if (step.runs) {
            EXPECT_GT(stage.playerX, x) << "frame " << n << ": the frame of resume moves the player";
        } else {
            EXPECT_EQ(stage.playerX, x) << "frame " << n;
        }
        // The box shows what the previous frame left.
        EXPECT_EQ(Count(calls, "DrawRect") == 2, n >= 2 && n <= 7) << "frame " << n;
    }
}

// Two paused frames add 4 each to the particle timer, taking it from 1 to 9. The popup, the ready
// count and the camera keep their values, and neither the banner nor the popup is drawn.
TEST_F(PlayFrameTest, PausedFramesStillAgeTheParticlesButFreezeEverythingElse) {
    SpawnParticle(2000.0f, 200.0f);
    stage.bonusPopupTimer = 5;
    stage.readyCountdown = 30;
    Frame({kKeySpace});
    Frame();
    EXPECT_EQ(stage.particleTimer[0], 9);
    EXPECT_EQ(stage.bonusPopupTimer, 5);
    EXPECT_EQ(stage.readyCountdown, 30);
    EXPECT_FALSE(Drew("Ready"));
    EXPECT_FALSE(Drew("+5"));
    EXPECT_EQ(stage.cameraX, 1780.0f);
}

// In one frame the pause opens and the held confirm, with the cursor at 0, closes it at once: two
// enter sounds. Setting the latch stops a held Z from confirming again.
TEST_F(PlayFrameTest, AConfirmOnTheFrameThatPausesClosesThePauseAgain) {
    Frame({kKeySpace, kKeyZ});
    EXPECT_EQ(stage.pauseState, kPauseOff);
    EXPECT_EQ(Played(), (Sounds{kSoundEnter, kSoundEnter}));
    EXPECT_EQ(input.jumpLatch, 1);
    EXPECT_EQ(stage.timeLeft, 18000);   // the pause menu ends the frame
    // Space still held: it pauses again on the next frame.
    Frame({kKeySpace, kKeyZ});
    // The pause needs no fresh press: Space still held after the menu closes pauses again.
    EXPECT_EQ(stage.pauseState, kPauseHeld);
    EXPECT_EQ(Played(), Sounds{kSoundEnter});
}

TEST_F(PlayFrameTest, PauseMenuMovesItsCursorByEdgesAndWraps) {
    stage.pauseState = kPauseReleased;
    struct Step {
        std::initializer_list<int> keys;
        int cursor;
        Sounds sounds;
    };
    // The menu has two entries, 0 and 1, so both directions wrap. A held key gives no second move,
    // since only a new press counts.
    const Step steps[] = {
        {{kKeyUp}, 1, {kSoundCursor}},   // up from 0 wraps to 1
        {{kKeyUp}, 1, {}},               // held: no edge
        {{}, 1, {}},
        {{kKeyDown}, 0, {kSoundCursor}},   // down from 1 wraps to 0
        {{}, 0, {}},
        {{kKeyUp, kKeyDown}, 0, {kSoundCursor, kSoundCursor}},   // both edges cancel out
    };
    int n = 0;
    for (const Step& step : steps) {
        ++n;
        Frame(step.keys);
        EXPECT_EQ(stage.pauseCursor, step.cursor) << "step " << n;
        EXPECT_EQ(Played(), step.sounds) << "step " << n;
        EXPECT_EQ(stage.pauseState, kPauseReleased) << "step " << n;
    }
}

TEST_F(PlayFrameTest, PauseMenuContinuesOrQuitsToTheTitleOnAConfirmEdge) {
    struct Case {
        int cursor;
        int scene;
        int halts;
    };
    // Cursor 0 continues the stage. Cursor 1 quits to the title and halts the music six times.
    for (const Case& c : {Case{0, kScenePlay, 0}, Case{1, kSceneTitle, 6}}) {
        Restart();
        stage.pauseState = kPauseReleased;
        stage.pauseCursor = c.cursor;
        // A latch left at 1 means the Z already held is ignored. One frame without Z clears the
        // latch, and only then does a press confirm.
        input.jumpLatch = 1;
        Frame({kKeyZ});   // a held confirm from before does nothing
        EXPECT_EQ(stage.pauseState, kPauseReleased);
        Frame();
        EXPECT_EQ(input.jumpLatch, 0);
        Frame({kKeyZ});
        EXPECT_EQ(stage.pauseState, kPauseOff) << c.cursor;
        // A confirm puts the cursor back to 0 whichever entry was taken. The clock does not tick
        // on that frame.
        EXPECT_EQ(stage.pauseCursor, 0) << c.cursor;
        EXPECT_EQ(game.scene, c.scene) << c.cursor;
        EXPECT_EQ(input.jumpLatch, 1) << c.cursor;
        EXPECT_EQ(Played(), Sounds{kSoundEnter}) << c.cursor;
        EXPECT_EQ(Count(calls, "HaltMusic"), c.halts) << c.cursor;
        EXPECT_EQ(stage.timeLeft, 18000) << c.cursor;
    }
}

// Closing with Space does not reset the cursor; only a confirm does.
TEST_F(PlayFrameTest, ResumingBySpaceKeepsTheCursorForTheNextPause) {
    stage.pauseState = kPauseResuming;
    stage.pauseCursor = 1;
    Frame();
    EXPECT_EQ(stage.pauseState, kPauseOff);
    EXPECT_EQ(stage.pauseCursor, 1);
}

TEST_F(PlayFrameTest, ReadyAndGoRunNinetyFramesWithTheShotOnTheFortyFifth) {
    StandOnFloor();
    stage.readyCountdown = 45;
    game.stageIndex = 2;
    stage.timeLeft = 7230;
    // The count falls 1 a frame from 45 to −45 on frame 90 and then stays there. "Ready" shows
    // while it is 44 to 1. Frame 45, at 0, plays the shot and starts the clock. "ＧＯ！" lasts to
    // frame 90.
    for (int frame = 1; frame <= 92; ++frame) {
        const int clock = stage.timeLeft;
        Frame();
        const bool ready = frame <= 44;
        const bool go = frame >= 45 && frame <= 90;
        EXPECT_EQ(Drew("Ready"), ready) << frame;
        EXPECT_EQ(Drew("ＧＯ！"), go) << frame;
        EXPECT_EQ(Drew("STAGE3"), frame <= 90) << frame;
        EXPECT_EQ(Played() == Sounds{kSoundShot}, frame == 45) << frame;
        EXPECT_EQ(stage.timeLeft, clock - (frame >= 45 ? 1 : 0)) << frame;
        EXPECT_EQ(stage.readyCountdown, frame <= 90 ? 45 - frame : -45) << frame;
        if (frame == 1) {
            // The limit rounded up, the banner over the clock.
            const auto texts = TextsDrawn();
            ASSERT_EQ(texts.size(), 5u);
            // stageIndex 2 is shown as STAGE3, one higher.
            EXPECT_EQ(texts[2], "STAGE3");
            // 7230 frames is 120.5 seconds, shown rounded up as 121.
            EXPECT_EQ(texts[3], "制限時間121秒");
            EXPECT_EQ(texts[4], "Ready");
        }
    }
}

TEST_F(PlayFrameTest, FreePlayBannerShowsNoStageOrLimit) {
    game.gameMode = kModeFreePlay;
    stage.readyCountdown = 10;
    Frame();
    // Free play shows only the elapsed-time text, twice, and "Ready": no stage name and no limit.
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"経過時間:0", "経過時間:0", "Ready"}));
}

TEST_F(PlayFrameTest, APauseDuringReadyFreezesTheCount) {
    StandOnFloor();
    stage.readyCountdown = 20;
    Frame({kKeySpace});
    EXPECT_EQ(stage.readyCountdown, 20);
    EXPECT_FALSE(Drew("Ready"));
    // Frame 3 presses Space again to reach Resuming. Frame 4, the release, both resumes and
    // counts.
    Frame();
    Frame({kKeySpace});
    Frame();   // resumes and counts in the same frame
    EXPECT_EQ(stage.pauseState, kPauseOff);
    EXPECT_EQ(stage.readyCountdown, 19);
    EXPECT_TRUE(Drew("Ready"));
}

TEST_F(PlayFrameTest, CountdownSoundsOnTheLastElevenWholeSeconds) {
    struct Case {
        int mode, before, after;
        Sounds sounds;
        int scene;
    };
    // A tick landing on a whole second from 660 down to 60 sounds, which is eleven values. 720 and
    // 59 do not. Reaching 0 plays the out sound and goes to time over. In free play the clock
    // stays put and is checked unchanged, so 600 sounds every frame.
    const Case cases[] = {
        {kModeNormal, 721, 720, {}, kScenePlay},
        {kModeNormal, 661, 660, {kSoundCountdown}, kScenePlay},
        {kModeHard, 601, 600, {kSoundCountdown}, kScenePlay},
        {kModeThird, 121, 120, {kSoundCountdown}, kScenePlay},
        {kModeNormal, 61, 60, {kSoundCountdown}, kScenePlay},
        {kModeNormal, 60, 59, {}, kScenePlay},
        {kModeNormal, 1, 0, {kSoundOut}, kSceneTimeOver},           // no countdown at 0, time over instead
        {kModeFreePlay, 600, 600, {kSoundCountdown}, kScenePlay},   // free play: every frame
        {kModeFreePlay, 601, 601, {}, kScenePlay},
    };
    for (const Case& c : cases) {
        Restart();
        game.gameMode = c.mode;
        stage.timeLeft = c.before;
        Frame();
        EXPECT_EQ(stage.timeLeft, c.after) << c.mode << "/" << c.before;
        EXPECT_EQ(Played(), c.sounds) << c.mode << "/" << c.before;
        EXPECT_EQ(game.scene, c.scene) << c.mode << "/" << c.before;
    }
}

// 661 frames take the clock from 661 to 0. Along the way come the eleven second marks 660, 600 and
// so on down to 60.
TEST_F(PlayFrameTest, ElevenCountdownSoundsFrom661FramesDownToTimeOver) {
    StandOnFloor();
    stage.timeLeft = 661;
    int countdowns = 0;
    for (int frame = 0; frame < 661; ++frame) {
        Frame();
        for (int slot : Played()) countdowns += slot == kSoundCountdown;
    }
    EXPECT_EQ(countdowns, 11);
    EXPECT_EQ(stage.timeLeft, 0);
    EXPECT_EQ(game.scene, kSceneTimeOver);
}

// The stopwatch stops at 9999, and the limit clock is left alone in free play.
TEST_F(PlayFrameTest, FreePlayStopwatchCountsUpTo9999) {
    game.gameMode = kModeFreePlay;
    stage.elapsedFrames = 9997;
    stage.timeLeft = 500;
    for (int expected : {9998, 9999, 9999}) {
        Frame();
        EXPECT_EQ(stage.elapsedFrames, expected);
        EXPECT_EQ(stage.timeLeft, 500);
    }
}

// Time over swaps the running animation for the stand animation. The music is halted six times and
// the out sound is played.
TEST_F(PlayFrameTest, TimeOverShowsTheStandPictureStopsTheMusicAndLeaves) {
    stage.timeLeft = 1;
    Player.animFirst = 1;
    Player.animCount = 4;
    Player.animFps = 14;
    Frame();
    EXPECT_EQ(game.scene, kSceneTimeOver);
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
    // In the three timed modes, F2 gives up during the banner and while the player is out too. In
    // free play it never does.
    const Case cases[] = {
        {kModeNormal, -45, kPlayerAir, true},    {kModeHard, 45, kPlayerAir, true},   // during "Ready"
        {kModeThird, -45, kPlayerOut, true},                                          // while out
        {kModeFreePlay, -45, kPlayerAir, false}, {kModeFreePlay, 45, kPlayerAir, false},
    };
    for (const Case& c : cases) {
        Restart();
        game.gameMode = c.mode;
        stage.readyCountdown = c.ready;
        Player.state = c.state;
        Frame({kKeyF2});
        EXPECT_EQ(game.scene, c.givesUp ? kSceneTimeOver : kScenePlay) << c.mode;
        EXPECT_EQ(Played(), c.givesUp ? Sounds{kSoundOut} : Sounds{}) << c.mode;
        EXPECT_EQ(Count(calls, "HaltMusic"), c.givesUp ? 6 : 0) << c.mode;
    }
}

// Column 62 and row 6 put the player at (1984, 192), on the goal cell. Reaching the goal on the
// frame F2 is held beats giving up.
TEST_F(PlayFrameTest, GoalWinsOverTheGiveUpKeyButTimeOverWinsOverTheGoal) {
    // The player stands on the goal cell.
    const int column = 62, row = 6;
    stage.playerX = stage.prevPlayerX = 32.0f * column;
    stage.playerY = stage.prevPlayerY = 32.0f * row;
    grid.stageMap[CellIndex(column, row)] = 'Z';
    RefreshCellGrid();
    Frame({kKeyF2});
    EXPECT_EQ(game.scene, kSceneGoal);

    Restart();
    stage.playerX = stage.prevPlayerX = 32.0f * column;
    stage.playerY = stage.prevPlayerY = 32.0f * row;
    grid.stageMap[CellIndex(column, row)] = 'Z';
    RefreshCellGrid();
    // With one frame left, the same frame reaches 0 and ends in time over rather than the goal.
    stage.timeLeft = 1;
    Frame();
    EXPECT_EQ(game.scene, kSceneTimeOver);
}

TEST_F(PlayFrameTest, RespawnRestoresTheStageButNotTakenTimeBonusesOrCheckpoints) {
    const int star = CellIndex(10, 5), bonus = CellIndex(11, 5), flag = CellIndex(12, 5),
              block = CellIndex(13, 5), grabbed = CellIndex(14, 5);
    // Each cell's saved byte is what a respawn restores. A taken time bonus and a taken
    // checkpoint, which are now '.', stay taken. A bonus cell now holding something else returns
    // to 'f'.
    grid.savedMap[star] = 'c';
    grid.savedMap[bonus] = 'f';
    grid.savedMap[flag] = 'd';
    grid.savedMap[block] = 'B';
    grid.savedMap[grabbed] = 'f';
    grid.stageMap[star] = '.';
    grid.stageMap[bonus] = '.';
    grid.stageMap[flag] = '.';
    grid.stageMap[block] = 'F';
    grid.stageMap[grabbed] = 'X';   // not '.': back to what was saved
    stage.stars = 7;
    stage.starsAtCheckpoint = 3;
    stage.respawnX = 320.0f;
    stage.respawnY = 400.0f;
    stage.timeLeft = 5000;
    Player.state = kPlayerOut;
    Player.vy = 20;
    stage.playerY = 810.0f;
    // y 810 with the player out sets off the respawn this frame.
    Frame();
    EXPECT_EQ(grid.stageMap[star], 'c');
    EXPECT_EQ(grid.stageMap[bonus], '.');
    EXPECT_EQ(grid.stageMap[flag], '.');
    EXPECT_EQ(grid.stageMap[block], 'B');
    EXPECT_EQ(grid.stageMap[grabbed], 'f');
    EXPECT_EQ(stage.stars, 3);
    EXPECT_EQ(stage.timeLeft, 4999);
    EXPECT_EQ(stage.playerX, 320.0f);
    // The player comes back one cell, 32 pixels, above the respawn point: 400 − 32 = 368. The
    // previous position is set too, so the frame sees no move.
    EXPECT_EQ(stage.playerY, 368.0f);
    EXPECT_EQ(stage.prevPlayerX, 320.0f);
    EXPECT_EQ(stage.prevPlayerY, 368.0f);
    // The player hovers with a timer of −30, all motion zeroed and off the ground. The stars go
    // back to the checkpoint count, and the clock still ticks.
    EXPECT_EQ(Player.state, kPlayerHover);
    EXPECT_EQ(Player.stateTimer, -30);
    EXPECT_EQ(Player.vy, 0);
    EXPECT_EQ(Player.vx, 0.0f);
    EXPECT_EQ(Player.spinAngle, 0.0f);
    EXPECT_EQ(stage.onGround, 0);
    EXPECT_EQ(Played(), Sounds{kSoundOut});
    EXPECT_EQ(game.scene, kScenePlay);
}

TEST_F(PlayFrameTest, AFallInModeTwoEndsTheStageWithTwoOutSounds) {
    game.gameMode = kModeThird;
    stage.respawnX = 320.0f;
    stage.respawnY = 400.0f;
    Player.state = kPlayerOut;
    stage.playerY = 900.0f;
    Frame();
    // The first out sound comes from the respawn and the second from time over. The respawn still
    // moves the player before the stage ends.
    EXPECT_EQ(Played(), (Sounds{kSoundOut, kSoundOut}));
    EXPECT_EQ(Count(calls, "HaltMusic"), 6);
    EXPECT_EQ(game.scene, kSceneTimeOver);
    // The rest of the frame ran with the player at the respawn point.
    EXPECT_EQ(stage.playerX, 320.0f);
    EXPECT_EQ(stage.playerY, 368.0f);
    EXPECT_EQ(stage.prevPlayerY, 368.0f);
    // The next frame is the time-over scene's: play does not run on.
    const int clock = stage.timeLeft;
    Frame();
    // The next frame runs the time-over scene: the clock and the hover timer are left alone.
    EXPECT_EQ(stage.timeLeft, clock);
    EXPECT_EQ(Player.stateTimer, -30);
}

TEST_F(PlayFrameTest, AnOutPlayerFallsAndSpinsUntilTheRespawn) {
    Player.state = kPlayerOut;
    Player.vy = -7;
    Player.spinAngle = 1.0f;
    Frame();
    // The fall uses half the speed, cut toward zero: 200 + (−7 / 2) = 197. The speed then grows by
    // 1 and the spin by 0.4.
    EXPECT_EQ(stage.playerY, 197.0f);   // -7 / 2 is -3
    EXPECT_EQ(Player.vy, -6);
    EXPECT_FLOAT_EQ(Player.spinAngle, 1.4f);
}

TEST_F(PlayFrameTest, TrailParticleWhenTheMoveExceedsTenWholePixels) {
    game.scene = kSceneTitle;   // the backdrop: no movement of its own
    struct Case {
        float dx, dy;
        bool spawns;
    };
    // Each axis is judged on its own in whole pixels. 10.9 counts as 10 and does not spawn, 11
    // does. A diagonal of 10 and 10 spawns nothing, though its length is over 14.
    const Case cases[] = {
        {10.9f, 0.0f, false}, {11.0f, 0.0f, true},  {-10.9f, 0.0f, false}, {-11.0f, 0.0f, true},
        {0.0f, 10.9f, false}, {0.0f, -11.0f, true}, {10.0f, 10.0f, false},
    };
    for (const Case& c : cases) {
        // All slots are cleared, so a spawn must land in slot 0 with timer 1 and slot 1 stays
        // free.
        for (int& timer : stage.particleTimer) timer = 0;
        stage.prevPlayerX = 2000.0f;
        stage.prevPlayerY = 200.0f;
        stage.playerX = stage.prevPlayerX - c.dx;
        stage.playerY = stage.prevPlayerY - c.dy;
        PlayOnly();
        EXPECT_EQ(stage.particleTimer[0], c.spawns ? 1 : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(stage.particleTimer[1], 0);
        if (c.spawns) {
            EXPECT_EQ(stage.particlePos[0].x, stage.playerX);
            EXPECT_EQ(stage.particlePos[0].y, stage.playerY);
        }
        // Either way, the previous position is brought up to the current one after the check.
        EXPECT_EQ(stage.prevPlayerX, stage.playerX);
        EXPECT_EQ(stage.prevPlayerY, stage.playerY);
    }
}

TEST_F(PlayFrameTest, CameraStepsTowardThePlaceThePlayerFaces) {
    game.scene = kSceneTitle;
    struct Case {
        const char* what;
        float prev, now;
        int facingLeft, warp;
        float camera;     // before the frame
        float expected;   // after
    };
    // The camera first moves with the player and then steps by s toward the target: player − 220,
    // or player − 420 when facing left. With d = previous − now, these cases fit s = whole part of
    // |d|/2, plus 1. A step that overshoots upward is undone.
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
    // Each case sets the state afresh, without a restart, so the cases share one game.
    for (const Case& c : cases) {
        stage.prevPlayerX = c.prev;
        stage.playerX = c.now;
        Player.facingLeft = static_cast<std::uint8_t>(c.facingLeft);
        stage.warpPhase = c.warp;
        stage.cameraX = c.camera;
        PlayOnly();
        EXPECT_EQ(stage.cameraX, c.expected) << c.what;
    }
}

TEST_F(PlayFrameTest, CameraFollowsThePlayersHeightWithinItsLimits) {
    game.scene = kSceneTitle;
    // The camera is the player's height minus 144, kept from −300 to 144. −200 gives −344, which
    // is raised to −300. 400 gives 256, which is lowered to 144. 200 gives 56.
    for (auto [y, expected] : {std::pair{-200.0f, -300.0f},
                               {400.0f, 144.0f},
                               {200.0f, 56.0f},
                               {-156.0f, -300.0f},
                               {288.0f, 144.0f}}) {
        stage.playerY = stage.prevPlayerY = y;
        PlayOnly();
        EXPECT_EQ(stage.cameraY, expected) << y;
    }
}

TEST_F(PlayFrameTest, CameraKeepsARunningPlayer220PixelsFromTheLeftEdge) {
    // Moving right at 6 px a frame with the camera at its target.
    game.scene = kSceneTitle;
    for (int frame = 0; frame < 10; ++frame) {
        // Each frame moves 6 from the last previous position, so the camera must keep the same 220
        // gap.
        stage.playerX = stage.prevPlayerX + 6.0f;
        PlayOnly();
        EXPECT_EQ(stage.playerX - stage.cameraX, 220.0f) << frame;
    }
}

// The popup is drawn at (2100 − 1780, 150 − 56) = (320, 94) and rises a pixel a frame. Its timer
// counts 1 to 50 and then goes back to 0, and after that nothing is drawn.
TEST_F(PlayFrameTest, BonusPopupRisesOverFiftyFrames) {
    game.scene = kSceneTitle;
    stage.bonusPopupTimer = 1;
    stage.bonusPopupX = 2100.0f;
    stage.bonusPopupY = 150.0f;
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
            EXPECT_EQ(stage.bonusPopupTimer, frame < 50 ? frame + 1 : 0) << frame;
        } else {
            EXPECT_TRUE(popups.empty());
        }
    }
}

TEST_F(PlayFrameTest, StandingPlayerOverFreeCellsDrops) {
    game.scene = kSceneTitle;
    // With no ground under a standing player, the state becomes air and the fall speed starts
    // again from 0.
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
        {1984.0f, 192.0f, kPlayerOut},    {1984.0f, 192.5f, kPlayerAir}, {1984.0f, 191.5f, kPlayerAir},
        {1991.9f, 192.0f, kPlayerGround}, {1992.1f, 192.0f, kPlayerAir}, {1976.0f, 192.0f, kPlayerGround},
        {1975.9f, 192.0f, kPlayerAir},    {1984.0f, NAN, kPlayerGround}, {NAN, 192.0f, kPlayerGround},
    };
    for (const Case& c : cases) {
        // Restarted each time so that no earlier case's state or ground carries over.
        Restart();
        game.scene = kSceneTitle;   // no movement of its own
        grid.stageMap[CellIndex(62, 6)] = 'H';
        RefreshCellGrid();
        stage.playerX = stage.prevPlayerX = c.x;
        stage.playerY = stage.prevPlayerY = c.y;
        Player.state = kPlayerGround;
        stage.onGround = 0;
        PlayOnly();
        EXPECT_EQ(Player.state, c.state) << c.x << ", " << c.y;
    }
}

TEST_F(PlayFrameTest, PlayerStandsOnGroundFrameAfterFrame) {
    // Flat ground under the player: the drop and the snap cancel out.
    for (int column = 50; column < 80; ++column) grid.stageMap[CellIndex(column, 10)] = 'H';
    stage.playerX = stage.prevPlayerX = 2000.0f;
    stage.playerY = stage.prevPlayerY = 320.0f - 32.0f;
    Player.state = kPlayerGround;
    stage.onGround = 1;
    RefreshCellGrid();
    for (int frame = 0; frame < 20; ++frame) {
        Frame();
        EXPECT_EQ(Player.state, kPlayerGround) << frame;
        EXPECT_EQ(stage.playerY, 288.0f) << frame;
    }
}

TEST_F(PlayFrameTest, TitleBackdropSkipsThePlayersOwnSteps) {
    game.scene = kSceneTitle;
    stage.readyCountdown = 45;
    Player.vx = 5.0f;
    Player.vy = 10;
    // Space and F2 are held, yet the backdrop reads no key at all, which the IsKeyHeld count of 0
    // checks.
    KitSetKeyHeld(kKeySpace, true);
    KitSetKeyHeld(kKeyF2, true);
    PlayOnly();
    EXPECT_EQ(stage.readyCountdown, 45);
    EXPECT_EQ(stage.timeLeft, 18000);
    EXPECT_EQ(stage.pauseState, kPauseOff);
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_EQ(stage.playerX, 2000.0f);
    EXPECT_EQ(stage.playerY, 200.0f);
    EXPECT_EQ(Count(calls, "IsKeyHeld"), 0);
    EXPECT_TRUE(TextsDrawn().empty());
}

TEST_F(PlayFrameTest, TitleBackdropRunsAStandingPauseMenuAndEndsThere) {
    game.scene = kSceneTitle;
    stage.pauseState = kPauseReleased;
    // The backdrop reads only the input flags: held up with a clear latch is a new press, which
    // moves the cursor from 0 to 1. The menu ends the pass, so the camera does not move.
    input.upHeld = 1;
    input.upLatch = 0;
    const float camera = stage.cameraX = 700.0f;
    PlayOnly();
    EXPECT_EQ(stage.pauseCursor, 1);
    EXPECT_EQ(Played(), Sounds{kSoundCursor});
    EXPECT_EQ(stage.cameraX, camera);
    EXPECT_EQ(Count(calls, "IsKeyHeld"), 0);
    // A new confirm press with the cursor at 1 quits: the pause closes and the music is halted six
    // times. The scene is already the title, so it stays there.
    input.jumpHeld = 1;
    input.jumpLatch = 0;
    PlayOnly();
    EXPECT_EQ(stage.pauseState, kPauseOff);
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_EQ(Count(calls, "HaltMusic"), 6);
}

TEST_F(PlayFrameTest, TitleBackdropStillEndsOnARunOutClock) {
    game.scene = kSceneTitle;
    // Even as the backdrop, an empty clock goes to time over with the out sound.
    stage.timeLeft = 0;
    PlayOnly();
    EXPECT_EQ(game.scene, kSceneTimeOver);
    EXPECT_EQ(Played(), Sounds{kSoundOut});
}

}   // namespace
