// The title with its mode menu, the how-to page and the free-play stage list,
// stepped frame by frame in-process with scripted keys.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/draw_stage.h"
#include "game/input.h"
#include "game/media.h"
#include "game/player.h"
#include "game/save.h"
#include "game/scene_title.h"
#include "game/stage_map.h"
#include "game/stage_start.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/fixtures/scenes/scene_fixtures.h"
#include "tests/support/test_support.h"

using namespace scenes;

namespace {

// These are the Rgb values that recorded draw calls are compared against. Text is drawn twice: an
// orange copy, then a yellow copy 2 pixels up and left. For example, the prompt appears at (100,
// 320) in orange and at (98, 318) in yellow.
const unsigned kYellow = Rgb(255, 255, 0);
const unsigned kOrange = Rgb(255, 128, 0);
const unsigned kBlack = Rgb(0, 0, 0);
const unsigned kWhite = Rgb(255, 255, 255);

// Each test starts a headless game in-process, drives it one frame at a time with scripted keys,
// and then inspects the game globals and the kit calls recorded for the latest frame.
class SceneTest : public ::testing::Test {
protected:
    // This builds a data folder from the given files and starts the game in it. It then turns on
    // call recording, so that text, rect, picture, sound and music checks can see what each later
    // frame did.
    void Start(std::map<std::string, std::string> files = GameFiles()) {
        dir = qt::MakeDataDir(files);
        ASSERT_EQ(qt::StartHeadlessGame(dir), 1);
        KitSetCallRecording(true);
    }
    // Tests that restart the game inside a loop stop it themselves before the next Start; this
    // hook stops the last one.
    void TearDown() override { qt::StopHeadlessGame(); }

    // Z to open the menu, the cursor moved down to the mode, Z to choose it.
    void ChooseMode(int mode) {
        // A press followed by a held key does not act twice, so each press is followed by an empty
        // frame that releases it. For mode 2 the sequence is: Z, release, down, release, down,
        // release, check the cursor, Z, release.
        Step(Keys({kZ}));
        Step();
        for (int i = 0; i < mode; ++i) {
            Step(Keys({kKeyDown}));
            Step();
        }
        ASSERT_EQ(game.gameMode, mode);
        Step(Keys({kZ}));
        Step();
    }

    // This is the data folder of the running game, made fresh by each Start.
    std::string dir;
};

// ---- title ----

using TitleTest = SceneTest;

// Opening the menu is a two-step change. The confirming frame only sets titleMenuOpen and plays
// the enter sound; the menu replaces the prompt from the following frame on.
TEST_F(TitleTest, ShowsThePromptUntilTheFirstConfirmThenTheMenu) {
    Start();
    Step();
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_TRUE(Started(0));
    EXPECT_TRUE(HasText({100, 320, kOrange, "PUSH [Z] KEY"}));
    EXPECT_TRUE(HasText({98, 318, kYellow, "PUSH [Z] KEY"}));
    EXPECT_FALSE(HasTextAnywhere("ノーマル"));

    Step(Keys({kZ}));   // opens the menu; this frame still shows the prompt
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_EQ(game.titleMenuOpen, 1);
    EXPECT_EQ(SoundsPlayed(), std::vector<int>{kSoundEnter});
    EXPECT_TRUE(HasTextAnywhere("PUSH [Z] KEY"));

    Step(Keys({kZ}));   // still held: chooses nothing
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_TRUE(SoundsPlayed().empty());
    EXPECT_FALSE(HasTextAnywhere("PUSH [Z] KEY"));
    EXPECT_TRUE(HasTextAnywhere("ノーマル"));   // the menu's own screen is a golden record
}

// The menu has four entries, 0 to 3, and moving past either end wraps round. Up and down in the
// same frame each play a sound and cancel out.
TEST_F(TitleTest, CursorWrapsAndUpWithDownCancels) {
    Start();
    Step();
    Step(Keys({kKeyDown}));   // menu closed: arrows do nothing
    EXPECT_EQ(game.gameMode, kModeNormal);
    EXPECT_TRUE(SoundsPlayed().empty());
    Step(Keys({kZ}));
    Step();

    struct Case {
        Held keys;
        int from, to;
        std::vector<int> sounds;
    };
    const std::vector<Case> cases = {
        {Keys({kKeyUp}), 0, 3, {kSoundCursor}},
        {Keys({kKeyDown}), 3, 0, {kSoundCursor}},
        {Keys({kKeyDown}), 0, 1, {kSoundCursor}},
        {Keys({}, 0x8), 1, 0, {kSoundCursor}},   // the pad's stick up
        {Keys({kKeyUp, kKeyDown}), 0, 0, {kSoundCursor, kSoundCursor}},
    };
    // Each case starts where the one before ended, so the cursor walks 0, 3, 0, 1, 0, 0.
    for (const Case& c : cases) {
        ASSERT_EQ(game.gameMode, c.from);
        Step(c.keys);
        EXPECT_EQ(game.gameMode, c.to);
        EXPECT_EQ(SoundsPlayed(), c.sounds);
        Step(c.keys);   // held: no second step
        EXPECT_EQ(game.gameMode, c.to);
        // This empty frame releases the keys, so the next case is a fresh press. It also redraws
        // the bullet at row 278 + 40 per mode, so mode 3 sits at y 398.
        Step();
        // The cursor and description follow from the next frame.
        EXPECT_TRUE(HasText({68, 278 + 40 * c.to, kYellow, "●"}));
    }
}

// The save holds bests of 0, 1234 and 55 for the three timed modes. A best of 0 draws no HiScore
// line, as mode 0 shows, and mode 3 shows none either.
TEST_F(TitleTest, ShowsTheBestOfTheSelectedTimedModeOnly) {
    Start({{"save/SAVE.dat", SaveBytes(0, 1234, 55)}, {"media/title.txt", TitleMap()}});
    Step(Keys({kZ}));
    Step();
    const int expectedLine[4] = {0, 1234, 55, 0};   // 0: no line
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(game.gameMode, mode);
        bool found = false;
        for (const Text& t : TextsDrawn()) {
            // rfind with a start of 0 tests only whether the text begins with the label.
            if (t.text.rfind("HiScore：", 0) == 0) {
                found = true;
                EXPECT_EQ(t.text, "HiScore：" + std::to_string(expectedLine[mode]));
            }
        }
        EXPECT_EQ(found, expectedLine[mode] != 0);
        if (found) {
            EXPECT_TRUE(HasText({100, 250, kOrange, "HiScore：" + std::to_string(expectedLine[mode])}));
            EXPECT_TRUE(HasText({98, 248, kYellow, "HiScore：" + std::to_string(expectedLine[mode])}));
        }
        Step(Keys({kKeyDown}));
        Step();
    }
}

// The first run chooses mode 1 and reaches the how-to page. The second run wraps the cursor up to
// mode 3, free play, and checks that neither the list nor a held Z touches the music.
TEST_F(TitleTest, ChoosingATimedModeStopsTheMusicAndFreePlayKeepsIt) {
    Start();
    ChooseMode(1);
    EXPECT_EQ(game.scene, kSceneHowToPlay);
    // Start launches a new headless game, so the running one is stopped first.
    qt::StopHeadlessGame();

    Start();
    Step(Keys({kZ}));
    Step();
    Step(Keys({kKeyUp}));
    Step();
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kSceneStageSelect);
    EXPECT_EQ(SoundsPlayed(), std::vector<int>{kSoundEnter});
    EXPECT_TRUE(MusicEvents().empty());
    // Z is still held from the choice, so it is not a new press: no stage starts and the cursor
    // stays on 0.
    Step(Keys({kZ}));
    EXPECT_EQ(game.stageCursor, 0);
    EXPECT_TRUE(MusicEvents().empty());   // the title track goes on into the list
}

TEST_F(TitleTest, ChoosingATimedModeHaltsTheTitleTrack) {
    Start();
    Step(Keys({kZ}));
    Step();
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kSceneHowToPlay);
    EXPECT_NE(std::find(MusicEvents().begin(), MusicEvents().end(), "halt:0"), MusicEvents().end());
    Step();
    EXPECT_FALSE(KitIsMusicHandlePlaying(media.musicSlot[0]));
}

// Values from a finished game are planted after a few title frames. One more title frame must
// reset them all, and the backdrop keeps scrolling.
TEST_F(TitleTest, EveryFramePreparesANewGameAndScrollsTheBackdrop) {
    Start();
    Steps(3);
    game.stageIndex = 4;
    game.totalScore = 777;
    stage.stars = 9;
    game.stageCursor = 3;
    game.startRequested = 1;
    game.gameFinished = 1;
    stage.warpPhase = kWarpLeaving;
    stage.warpTimer = 50;
    stage.particleTimer[7] = 12;
    stage.particlePos[7] = {5.0f, 6.0f};
    stage.cameraX = 2552;
    Step();
    EXPECT_EQ(game.stageIndex, 0);
    EXPECT_EQ(game.totalScore, 0);
    EXPECT_EQ(stage.stars, 0);
    EXPECT_EQ(game.stageCursor, 0);
    EXPECT_EQ(game.startRequested, 0);
    EXPECT_EQ(game.gameFinished, 0);
    EXPECT_EQ(stage.readyCountdown, 45);
    EXPECT_EQ(stage.warpPhase, kWarpNone);
    EXPECT_EQ(stage.warpTimer, 0);
    EXPECT_EQ(stage.particleTimer[7], 0);
    EXPECT_EQ(stage.particlePos[7].x, -1000.0f);
    EXPECT_EQ(stage.timeLeft, 18000);   // the title map's own limit
    EXPECT_EQ(Player.stateTimer, 20);
    // The backdrop advances 4 per frame. After 2560 it shows 0, not 2564, then 4.
    const float expected[] = {2556, 2560, 0, 4};
    EXPECT_EQ(stage.cameraX, expected[0]);
    for (int i = 1; i < 4; ++i) {
        Step();
        EXPECT_EQ(stage.cameraX, expected[i]);
    }
}

// ---- how-to page ----

using HowToTest = SceneTest;

// The how-to page ignores Z while it is still held from the title. A fresh press only sets
// startRequested and plays the enter sound. Play then begins on the frame after, even with Z held
// again.
TEST_F(HowToTest, TheChoosingPressWaitsForAReleaseThenStartsOnTheNextFrame) {
    Start();
    Step(Keys({kZ}));
    Step();
    Step(Keys({kZ}));   // chooses normal
    ASSERT_EQ(game.scene, kSceneHowToPlay);
    for (int i = 0; i < 5; ++i) {
        Step(Keys({kZ}));   // held from the title
        EXPECT_EQ(game.scene, kSceneHowToPlay);
        EXPECT_EQ(game.startRequested, 0);
        EXPECT_TRUE(SoundsPlayed().empty());
        EXPECT_TRUE(MusicEvents().empty());   // the page is silent
    }
    Step();
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kSceneHowToPlay);
    EXPECT_EQ(game.startRequested, 1);
    EXPECT_EQ(SoundsPlayed(), std::vector<int>{kSoundEnter});

    stage.warpPhase = kWarpEntering;   // a warp left over from an earlier game
    stage.warpTimer = 40;
    Step(Keys({kZ}));   // the start; this frame still draws the page
    EXPECT_TRUE(HasText({270, 450, kYellow, "ジャンプボタンでスタート!→"}));
    EXPECT_EQ(game.scene, kScenePlay);
    EXPECT_EQ(game.startRequested, 0);
    EXPECT_TRUE(Started(1));
    // The start camera is the player's x minus 256: 16 - 256 = -240. Stage 2 later gives 160 - 256
    // = -96.
    EXPECT_EQ(stage.playerX, 16.0f);
    EXPECT_EQ(stage.playerY, 480.0f);
    EXPECT_EQ(stage.respawnX, 0.0f);
    EXPECT_EQ(stage.respawnY, 480.0f);
    EXPECT_EQ(stage.cameraX, -240.0f);
    EXPECT_EQ(Player.state, kPlayerTumble);
    EXPECT_EQ(Player.vx, 1.0f);
    EXPECT_EQ(Player.vy, -20);
    EXPECT_EQ(stage.onGround, 0);
    EXPECT_EQ(stage.readyCountdown, 45);
    EXPECT_EQ(stage.warpPhase, kWarpNone);
    EXPECT_EQ(stage.warpTimer, 0);
}

// Each pass restarts the game and chooses mode 0, 1 or 2. The yellow box is drawn in every mode,
// but only mode 2 strikes through the checkpoint and bonus lines. Only mode 0 doubles stage 1's
// time limit.
TEST_F(HowToTest, OnlyNormalDoublesTheLimitAndOnlyTheThirdModeStrikesTwoLines) {
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Start();
        ChooseMode(mode);
        ASSERT_EQ(game.scene, kSceneHowToPlay);
        Step();
        const bool bars = mode == 2;
        bool checkpointBar = false, bonusBar = false, box = false;
        // DrawRect arguments are recorded as doubles, so the colour is cast before the exact
        // comparison.
        for (const KitCall& call : CallsNamed("DrawRect")) {
            const std::vector<double> a = call.args;
            if (a == std::vector<double>{270, 302, 500, 304, double(kYellow), 1}) checkpointBar = true;
            if (a == std::vector<double>{270, 352, 500, 354, double(kYellow), 1}) bonusBar = true;
            if (a == std::vector<double>{250, 230, 520, 380, double(kYellow), 0}) box = true;
        }
        EXPECT_EQ(checkpointBar, bars);
        EXPECT_EQ(bonusBar, bars);
        EXPECT_TRUE(box);
        EXPECT_TRUE(HasText({80, 75, kYellow, "時間内にゴールを目指せ！!"}));
        EXPECT_TRUE(HasText({300, 295, kYellow, "落下した際の復帰地点"}));
        // The press only requests the start; the empty frame after it begins play without the key
        // held.
        Step(Keys({kZ}));
        Step();
        ASSERT_EQ(game.scene, kScenePlay);
        // Stage 1's map limit is 1000; the first play frame has not ticked.
        EXPECT_EQ(stage.timeLeft, mode == 0 ? 2000 : 1000);
        qt::StopHeadlessGame();
    }
}

// ---- free-play stage list ----

class StageListTest : public SceneTest {
protected:
    // This goes from the title, through the menu, to free play, which is one wrap up from mode 0.
    // The last empty frame releases the choosing Z and draws the list.
    void EnterList(std::map<std::string, std::string> files = GameFiles()) {
        Start(std::move(files));
        Step(Keys({kZ}));
        Step();
        Step(Keys({kKeyUp}));
        Step();
        Step(Keys({kZ}));
        ASSERT_EQ(game.scene, kSceneStageSelect);
        Step();
    }
    // This matches only a DrawRect call whose every argument is equal, colour and fill flag
    // included.
    bool HasRect(std::vector<double> args) {
        for (const KitCall& call : CallsNamed("DrawRect")) {
            if (call.args == args) return true;
        }
        return false;
    }
    // This checks the x, y, scale and handle of a recorded DrawImageRotated call and ignores its
    // fourth argument.
    bool HasPicture(int x, int y, double scale, int handle) {
        for (const KitCall& call : CallsNamed("DrawImageRotated")) {
            if (call.args[0] == x && call.args[1] == y && call.args[2] == scale && call.args[4] == handle)
                return true;
        }
        return false;
    }
};

// With no best score saved, only stages 0 to 3 can be chosen, yet the list still draws every label
// and strikes out the locked rows.
TEST_F(StageListTest, OffersFourStagesWithoutABestScoreAndWraps) {
    EnterList();
    EXPECT_EQ(game.stageCursor, 0);
    const std::vector<std::pair<int, int>> moves = {{kKeyUp, 3},   {kKeyDown, 0}, {kKeyDown, 1},
                                                    {kKeyDown, 2}, {kKeyDown, 3}, {kKeyDown, 0}};
    // Each press plays the cursor sound and moves both bullets to row 80 + 40 × index (160 for
    // index 2). It also loads that stage's map, so the preview at (190, 250) shows that stage's
    // background.
    for (auto [key, to] : moves) {
        Step(Keys({key}));
        EXPECT_EQ(game.stageCursor, to);
        EXPECT_EQ(SoundsPlayed(), std::vector<int>{kSoundCursor});
        EXPECT_TRUE(HasText({370, 80 + 40 * to, kOrange, "●"}));
        EXPECT_TRUE(HasText({538, 78 + 40 * to, kYellow, "●"}));
        EXPECT_EQ(stage.backgroundKind, GameStages()[to].background);   // that stage's map
        EXPECT_TRUE(HasPicture(190, 250, 1.0, media.backImages[GameStages()[to].background]));
        Step();
    }
    // Up and down in the same frame play two sounds and leave the cursor where it was.
    Step(Keys({kKeyUp, kKeyDown}));
    EXPECT_EQ(game.stageCursor, 0);
    EXPECT_EQ(SoundsPlayed(), (std::vector<int>{kSoundCursor, kSoundCursor}));
    // All six labels, the last two struck through in both passes.
    for (int r = 0; r < kStages; ++r) {
        const std::string label = "ステージ" + std::to_string(r + 1);
        EXPECT_TRUE(HasText({400, 80 + 40 * r, kOrange, label}));
        EXPECT_TRUE(HasText({398, 78 + 40 * r, kYellow, label}));
        EXPECT_EQ(HasRect({380, 95.0 + 40 * r, 560, 98.0 + 40 * r, double(kOrange), 1}),
                  r >= kStagesBeforeABest);
        EXPECT_EQ(HasRect({378, 93.0 + 40 * r, 558, 96.0 + 40 * r, double(kYellow), 1}), r >= 4);
    }
    EXPECT_TRUE(HasText({565, 460, kBlack, "[Z]決定"}));
    EXPECT_TRUE(HasText({10, 460, kBlack, "[X]戻る"}));
    EXPECT_TRUE(HasRect({0, 0, 640, 480, double(Rgb(224, 255, 160)), 1}));
}

// The running figure's picture follows the millisecond clock.
TEST_F(StageListTest, TheFigureFollowsTheClock) {
    // KitSetTickMs fixes the clock before each frame. Each pair pins which running picture that
    // instant draws at (180, 75), scaled by 2: 1299 still shows 1, 1500 already shows 4, and 2000
    // is back to 1.
    EnterList();
    for (const auto& [ms, picture] : {std::pair{1234, 1}, std::pair{1299, 1}, std::pair{1350, 2},
                                      std::pair{1499, 3}, std::pair{1500, 4}, std::pair{2000, 1}}) {
        SCOPED_TRACE(ms);
        KitSetTickMs(ms);
        Step();
        EXPECT_TRUE(HasPicture(180, 75, 2.0, media.charImages[picture]));
    }
}

// A single nonzero best among the saved three lifts the lock. Up from 0 then wraps to index 5.
// Stage 6 draws a black box where the preview goes and no bars are drawn, and down from 5 wraps
// back to 0.
TEST_F(StageListTest, AnyBestScoreUnlocksSixStagesAndStageSixShowsABlackBox) {
    auto files = GameFiles();
    files["save/SAVE.dat"] = SaveBytes(0, 0, 1);
    EnterList(files);
    Step(Keys({kKeyUp}));
    EXPECT_EQ(game.stageCursor, 5);
    EXPECT_TRUE(HasRect({30, 130, 350, 370, double(kBlack), 1}));
    for (const KitCall& call : CallsNamed("DrawImageRotated")) {
        EXPECT_FALSE(call.args[0] == 190 && call.args[1] == 250) << "no preview for stage 6";
    }
    for (const KitCall& call : CallsNamed("DrawRect")) {
        EXPECT_FALSE(call.args[2] == 560 || call.args[2] == 558) << "no bars once unlocked";
    }
    Step();
    Step(Keys({kKeyDown}));
    EXPECT_EQ(game.stageCursor, 0);

    // Stage 6 starts without music.
    Step();
    // This goes back up to stage 6 and chooses it with a fresh press. No music event may begin
    // with "start:".
    Step(Keys({kKeyUp}));
    Step();
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kScenePlay);
    for (const std::string& e : MusicEvents()) EXPECT_EQ(e.rfind("start:", 0), std::string::npos) << e;
}

// The cursor moves to index 1. A leftover warp and stars are planted, and the fresh press must
// start stage 2 with them cleared, its own 1100 limit, and its start cell.
TEST_F(StageListTest, TheChoosingPressWaitsThenAPressStartsTheHighlightedStage) {
    EnterList();
    Step(Keys({kKeyDown}));
    Step();
    stage.warpPhase = kWarpEntering;
    stage.warpTimer = 40;
    stage.stars = 4;
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kScenePlay);
    EXPECT_EQ(SoundsPlayed(), std::vector<int>{kSoundEnter});
    EXPECT_TRUE(Started(2));
    EXPECT_EQ(input.jumpLatch, 0);   // the stage sees the held key as a new press
    EXPECT_EQ(stage.warpPhase, kWarpNone);
    EXPECT_EQ(stage.warpTimer, 0);
    EXPECT_EQ(stage.stars, 0);
    EXPECT_EQ(stage.readyCountdown, 45);
    EXPECT_EQ(stage.elapsedFrames, 0);
    EXPECT_EQ(stage.timeLeft, 1100);
    EXPECT_EQ(stage.playerX, 160.0f);   // stage 2's start cell
    EXPECT_EQ(stage.playerY, 288.0f);
    EXPECT_EQ(stage.cameraX, 160.0f - 256.0f);
    EXPECT_EQ(grid.stageMap[CellIndex(5, 11)], '.');   // its time bonus is gone in free play
}

// This enters the list without EnterList's release frame, so the Z that chose free play is still
// held. Three more held frames start nothing; after a release, the next press starts the first
// stage.
TEST_F(StageListTest, TheHeldPressFromTheTitleDoesNotStartAStage) {
    Start();
    Step(Keys({kZ}));
    Step();
    Step(Keys({kKeyUp}));
    Step();
    Step(Keys({kZ}));
    ASSERT_EQ(game.scene, kSceneStageSelect);
    Steps(3, Keys({kZ}));
    EXPECT_EQ(game.scene, kSceneStageSelect);
    Step();
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kScenePlay);
    EXPECT_TRUE(Started(1));
}

// X returns to the title with the menu closed. It plays only the cancel sound and leaves the title
// track running.
TEST_F(StageListTest, BackReturnsToTheTitlePromptWithTheMusicPlaying) {
    EnterList();
    Step(Keys({kX}));
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_EQ(game.titleMenuOpen, 0);
    EXPECT_EQ(SoundsPlayed(), std::vector<int>{kSoundCancel});
    EXPECT_TRUE(MusicEvents().empty());
    Step();
    EXPECT_TRUE(HasText({98, 318, kYellow, "PUSH [Z] KEY"}));
    EXPECT_TRUE(KitIsMusicHandlePlaying(media.musicSlot[0]));
}

// Pad bit 0x20 counts as both confirm and back in the list. Within one frame the stage is started
// with the enter sound, and then the game goes back to the title with the cancel sound.
TEST_F(StageListTest, PadButtonTwoConfirmsAndGoesBackInOneFrame) {
    EnterList();
    Step(Keys({}, 0x20));
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_EQ(SoundsPlayed(), (std::vector<int>{kSoundEnter, kSoundCancel}));
    EXPECT_TRUE(Started(1));
}

// This starts stage index 2 and lets it run until the goal. Space on the goal screen returns to
// the list with that stage still highlighted. The stage map is reloaded from its file, so cell (5,
// 10) holds 'c' again.
TEST_F(StageListTest, AFreePlayGoalReturnsToTheListOnThatStageWithTheTitleTrack) {
    EnterList();
    Step(Keys({kKeyDown}));
    Step();
    Step(Keys({kKeyDown}));
    Step();
    Step(Keys({kZ}));
    ASSERT_EQ(game.scene, kScenePlay);
    // The loop is capped at 80 frames, so a stage that never reaches its goal fails the next check
    // instead of looping forever.
    for (int i = 0; i < 80 && game.scene == kScenePlay; ++i) Step();
    ASSERT_EQ(game.scene, kSceneGoal);
    Step();
    EXPECT_TRUE(HasText({90, 90, kYellow, "Congratulation!"}));
    Step(Keys({kKeySpace}));
    EXPECT_EQ(game.scene, kSceneStageSelect);
    EXPECT_TRUE(Started(0));
    Step();
    EXPECT_EQ(game.stageCursor, 2);
    EXPECT_EQ(grid.stageMap[CellIndex(5, 10)], 'c');   // its map read afresh
    EXPECT_TRUE(HasText({370, 160, kOrange, "●"}));
    EXPECT_TRUE(KitIsMusicHandlePlaying(media.musicSlot[0]));
}

}   // namespace
