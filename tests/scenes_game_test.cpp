// A timed game around its stages: the goal screen, the stage clear with its
// tally and running figure, time over with its retry, the final clear and the
// ending; whole games through the replay runner in each timed mode.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/input.h"
#include "game/media.h"
#include "game/player.h"
#include "game/save.h"
#include "game/scene_clear.h"
#include "game/scene_title.h"
#include "game/stage_map.h"
#include "game/stage_start.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/fixtures/scenes/scene_fixtures.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace scenes;

namespace {

// The three text colours the screens are checked in: yellow for the key prompts, white for a stage
// tally and red for the final tally.
const unsigned kYellow = Rgb(255, 255, 0);
const unsigned kWhite = Rgb(255, 255, 255);
const unsigned kRed = Rgb(255, 0, 0);

// Each test calls Start before any Step. Tests that loop over cases stop the headless game
// themselves at the end of each case, so the next Start begins on a fresh data folder and game
// state.
class GameTest : public ::testing::Test {
protected:
    // Call recording is switched on once the game is up, so HasText, CallsNamed and RunnerX can
    // inspect the draw calls of the steps that follow.
    void Start(std::map<std::string, std::string> files = GameFiles()) {
        dir = qt::MakeDataDir(files);
        ASSERT_EQ(qt::StartHeadlessGame(dir), 1);
        KitSetCallRecording(true);
    }
    void TearDown() override { qt::StopHeadlessGame(); }

    // From the title to the first frame of stage 1 in the given mode.
    void StartStageOne(int mode) {
        // Each key is followed by an empty frame, so the next Z or Down arrives as a new press
        // rather than a held key. The order is: Z opens the mode menu, Down is pressed mode times,
        // Z chooses the mode and Z starts play from the how-to page.
        Step(Keys({kZ}));
        Step();
        for (int i = 0; i < mode; ++i) {
            Step(Keys({kKeyDown}));
            Step();
        }
        Step(Keys({kZ}));
        Step();
        Step(Keys({kZ}));
        Step();
        ASSERT_EQ(game.scene, kScenePlay);
    }

    void PlayToGoal() {
        // The 200-frame cap turns a stage that never reaches its goal into a failed assertion
        // instead of an endless loop.
        for (int i = 0; i < 200 && game.scene == kScenePlay; ++i) Step();
        ASSERT_EQ(game.scene, kSceneGoal);
    }

    // Stage 1 reaches its goal on its first frame; Space opens the tally.
    void ReachStageOneTally(int mode) {
        StartStageOne(mode);
        PlayToGoal();
        Step(Keys({kKeySpace}));
        ASSERT_EQ(game.scene, kSceneStageClear);
        // The running figure starts off screen at -20 when the tally opens; the frames after this
        // move it 3 px each.
        EXPECT_EQ(game.clearRunnerX, -20.0f);
    }

    // The running figure's draw of the last frame: its x, or a sentinel.
    int RunnerX() {
        // The figure is told apart from other rotated images by its y of 400 and scale of 1.0. The
        // sentinel 99999 means it was not drawn, which is what the final tally expects.
        for (const KitCall& call : CallsNamed("DrawImageRotated")) {
            if (call.args[1] == 400 && call.args[2] == 1.0) return int(call.args[0]);
        }
        return 99999;
    }

    std::string dir;
};

// ---- stage clear ----

using StageClearTest = GameTest;

// The figure's x is -20 plus 3 a frame: -17 after frame 1 and 658 after frame 226. It then stops
// at 661, the frame-227 value. The 1000 frames left show as 16 whole seconds, and the total is
// 1000 + 10 × 1 star = 1010.
TEST_F(StageClearTest, TheTallyShowsTheStageAndTheFigureSoundsOnItsWay) {
    Start();
    ReachStageOneTally(1);
    std::vector<int> soundFrames;
    for (int frame = 1; frame <= 700; ++frame) {
        Step();
        if (frame == 1) {
            EXPECT_TRUE(HasText({60, 20, kWhite, "STAGE CLEAR"}));
            EXPECT_TRUE(HasText({200, 120, kWhite, "残り時間:16"}));   // 1000 frames
            EXPECT_TRUE(HasText({200, 160, kWhite, "スター:1"}));
            EXPECT_TRUE(HasText({200, 200, kWhite, "トータルスコア:1010"}));
            EXPECT_TRUE(HasText({200, 275, kYellow, "PUSH [Z] KEY"}));
            EXPECT_EQ(RunnerX(), -17);
        }
        if (frame == 226) {
            EXPECT_EQ(RunnerX(), 658);
        }
        if (frame >= 227) {
            ASSERT_EQ(RunnerX(), 661) << frame;
        }
        for (int slot : SoundsPlayed()) {
            EXPECT_EQ(slot, kSoundHole);
            soundFrames.push_back(frame);
        }
        EXPECT_TRUE(MusicEvents().empty());
    }
    // The hole sound plays every 40 frames from frame 7 and ends before the figure stops. No music
    // event happens during the whole tally.
    EXPECT_EQ(soundFrames, (std::vector<int>{7, 47, 87, 127, 167, 207}));
    EXPECT_EQ(game.clearRunnerX, 661.0f);
    EXPECT_EQ(game.scene, kSceneStageClear);   // waits, its figures fixed
    EXPECT_EQ(stage.timeLeft, 1000);
}

// Stage 2 of a game with 1,234 frames left, 7 stars and 5,000 from stage 1.
TEST_F(StageClearTest, TheConfirmCarriesTheTotalAndDoublesTheNextLimitInNormalOnly) {
    // The figures are set after the tally opens, so the next frame redraws it with them. 1234
    // frames show as 20 seconds, and 5000 + 1234 + 7 × 10 = 6304. The warp is left mid-flight to
    // show that the confirm clears it.
    for (int mode : {kModeNormal, kModeHard}) {
        SCOPED_TRACE(mode);
        Start();
        ReachStageOneTally(mode);
        game.stageIndex = 1;
        stage.timeLeft = 1234;
        stage.stars = 7;
        game.totalScore = 5000;
        stage.warpPhase = kWarpLeaving;
        stage.warpTimer = 60;
        Step();
        EXPECT_TRUE(HasText({200, 120, kWhite, "残り時間:20"}));
        EXPECT_TRUE(HasText({200, 160, kWhite, "スター:7"}));
        EXPECT_TRUE(HasText({200, 200, kWhite, "トータルスコア:6304"}));
        Step(Keys({kZ}));
        EXPECT_EQ(game.scene, kScenePlay);
        EXPECT_EQ(game.stageIndex, 2);
        EXPECT_EQ(game.totalScore, 6304);
        // In normal mode the confirm doubles stage 3's map limit (1200 → 2400); hard mode keeps it
        // as written.
        EXPECT_EQ(stage.timeLeft, mode == kModeNormal ? 2400 : 1200);   // stage 3's map says 1200
        EXPECT_EQ(stage.stars, 0);
        EXPECT_EQ(stage.readyCountdown, 45);
        EXPECT_EQ(stage.warpPhase, kWarpNone);
        EXPECT_EQ(stage.warpTimer, 0);
        EXPECT_EQ(stage.playerX, 160.0f);
        EXPECT_EQ(stage.playerY, 288.0f);
        // The camera sits 256 px left of the player's start x: 160 - 256 = -96.
        EXPECT_EQ(stage.cameraX, -96.0f);
        EXPECT_TRUE(Started(3));
        EXPECT_EQ(SoundsPlayed(), std::vector<int>{});
        // Stopped here because each loop pass calls Start again; TearDown runs only once, after
        // the loop.
        qt::StopHeadlessGame();
    }
}

// Stage 2's goal is placed overhead, so Z is held through the whole of play to reach it.
TEST_F(StageClearTest, AJumpHeldThroughTheGoalWaitsForAReleaseOnTheTally) {
    auto files = GameFiles();
    qt::FixtureMap jump = GroundStage(1100);
    jump.Set(5, 12, 'Z');   // overhead: only a jump reaches it
    files["mapdata/stage02.txt"] = jump.Text();
    Start(files);
    ReachStageOneTally(1);
    Step(Keys({kZ}));
    ASSERT_EQ(game.scene, kScenePlay);
    ASSERT_EQ(game.stageIndex, 1);
    for (int i = 0; i < 200 && game.scene == kScenePlay; ++i) Step(Keys({kZ}));
    ASSERT_EQ(game.scene, kSceneGoal);
    // The held jump leaves the latch set into the goal screen. The tally therefore ignores Z until
    // one frame without it has passed.
    EXPECT_EQ(input.jumpLatch, 1);
    Step(Keys({kZ, kKeySpace}));
    ASSERT_EQ(game.scene, kSceneStageClear);
    for (int i = 0; i < 5; ++i) {
        Step(Keys({kZ}));
        EXPECT_EQ(game.scene, kSceneStageClear);
        EXPECT_EQ(game.stageIndex, 1);
    }
    Step();
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kScenePlay);
    EXPECT_EQ(game.stageIndex, 2);
}

// The final score is 1500 left + 0 stars + 5000 = 6500. Stored bests below it (0, 6499) are
// replaced. An equal or higher best (6500, 9000) leaves both the in-memory table and the file
// untouched.
TEST_F(StageClearTest, TheFinalConfirmRecordsABetterScoreOnceAndLeadsToTheEnding) {
    struct Case {
        int stored;
        bool written;
    };
    for (const Case c : {Case{0, true}, Case{6499, true}, Case{6500, false}, Case{9000, false}}) {
        SCOPED_TRACE(c.stored);
        auto files = GameFiles();
        files["save/SAVE.dat"] = SaveBytes(11, 22, c.stored);
        Start(files);
        const std::string path = dir + "/save/SAVE.dat";
        // The save file's time is set back a day, so any rewrite shows as a changed time even when
        // the bytes come out the same.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
        fs::last_write_time(path, old);
        ReachStageOneTally(2);
        game.stageIndex = 5;
        stage.timeLeft = 1500;
        stage.stars = 0;
        game.totalScore = 5000;
        Step();
        // Stage index 5 makes this the final tally: red text at other positions, no prompt, no
        // running figure, and the story picture drawn at the screen centre at scale 2.
        EXPECT_TRUE(HasText({60, 20, kRed, "FINAL STAGE CLEAR!!"}));
        EXPECT_TRUE(HasText({20, 70, kRed, "残り時間:25"}));
        EXPECT_TRUE(HasText({20, 100, kRed, "スター:0"}));
        EXPECT_TRUE(HasText({20, 150, kRed, "最終スコア:6500"}));
        EXPECT_FALSE(HasTextAnywhere("PUSH [Z] KEY"));
        EXPECT_EQ(RunnerX(), 99999);
        bool picture = false;
        for (const KitCall& call : CallsNamed("DrawImageRotated")) {
            picture |= call.args ==
                       std::vector<double>{320, 240, 2.0, 0.0, double(media.storyImages[1]), 1, 0};
        }
        EXPECT_TRUE(picture);
        Step(Keys({kZ}));
        EXPECT_EQ(game.scene, kSceneEnding);
        EXPECT_EQ(game.gameFinished, 1);
        // The final confirm does not add the stage into totalScore; the 6500 appears only as the
        // recorded best for mode 2.
        EXPECT_EQ(game.totalScore, 5000);
        EXPECT_EQ(game.hiScore[2], c.written ? 6500 : c.stored);
        EXPECT_EQ(qt::ReadFile(path), SaveBytes(11, 22, c.written ? 6500 : c.stored));
        EXPECT_EQ(fs::last_write_time(path) == old, !c.written);
        qt::StopHeadlessGame();
    }
}

// ---- goal, time over, ending ----

using EndScreensTest = GameTest;

// The goal screen draws its title twice, a black copy offset by 5 px and the yellow one over it. Z
// presses are ignored here; only Space moves on to the tally.
TEST_F(EndScreensTest, TheGoalHaltsTheStageTrackAndSpaceOpensTheTally) {
    Start();
    StartStageOne(0);
    PlayToGoal();
    Step();
    EXPECT_EQ(game.scene, kSceneGoal);
    EXPECT_FALSE(KitIsMusicHandlePlaying(media.musicSlot[1]));
    EXPECT_TRUE(HasText({95, 95, 0, "Congratulation!"}));
    EXPECT_TRUE(HasText({90, 90, kYellow, "Congratulation!"}));
    EXPECT_TRUE(HasText({200, 400, kYellow, "PUSH SPACE KEY"}));
    Steps(3, Keys({kZ}));
    EXPECT_EQ(game.scene, kSceneGoal);
    Step(Keys({kKeySpace}));
    EXPECT_EQ(game.scene, kSceneStageClear);
    EXPECT_TRUE(MusicEvents().size() >= 1);   // halts only
    EXPECT_FALSE(Started(0));
}

// Stage 2 of a normal game, given up with F2 on its first frame.
class TimeOverTest : public GameTest {
protected:
    // This path goes through normal mode: stage 1's tally, then Z into stage 2, whose 1100 limit
    // is doubled to 2200. A warp is put in flight first so the retry can be checked to clear it.
    void ReachTimeOver(Held giveUp = Keys({kKeyF2})) {
        Start();
        ReachStageOneTally(0);
        Step(Keys({kZ}));
        ASSERT_EQ(game.scene, kScenePlay);
        ASSERT_EQ(stage.timeLeft, 2200);
        stage.warpPhase = kWarpEntering;
        stage.warpTimer = 10;
        Step(giveUp);
        ASSERT_EQ(game.scene, kSceneTimeOver);
    }
};

// The pad values are button bit masks, named by the cases: 0x10 is button 1, 0x20 button 2 and
// 0x40 button 3. The time-over texts are checked after the keyed frame in every case, so that
// frame still draws the screen whichever scene comes next.
TEST_F(TimeOverTest, ZOrPadButtonOneRetriesAndXOrPadButtonTwoGoesToTheTitle) {
    struct Case {
        const char* name;
        Held keys;
        int scene;
        bool retried;   // the retry's steps ran (the title may still win after them)
    };
    const Case cases[] = {
        {"Z", Keys({kZ}), kScenePlay, true},
        {"pad button 1", Keys({}, 0x10), kScenePlay, true},
        {"X", Keys({kX}), kSceneTitle, false},
        {"pad button 2 alone", Keys({}, 0x20), kSceneTitle, false},
        {"Z and X", Keys({kZ, kX}), kSceneTitle, true},
        {"nothing", Keys({}), kSceneTimeOver, false},
        {"pad button 3", Keys({}, 0x40), kSceneTimeOver, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReachTimeOver();
        Step(c.keys);
        EXPECT_EQ(game.scene, c.scene);
        EXPECT_TRUE(HasText({180, 90, Rgb(0, 0, 255), "TIME OVER..."}));
        EXPECT_TRUE(HasText({20, 450, kYellow, "[Z]リトライ"}));
        EXPECT_TRUE(HasText({440, 450, kYellow, "[X]タイトル画面へ"}));
        if (c.scene == kScenePlay) {
            // The map's limit as written, also in normal mode.
            EXPECT_EQ(stage.timeLeft, 1100);
            EXPECT_EQ(game.stageIndex, 1);
            // The total from stage 1 is kept: 2000 left + 10 for its one star.
            EXPECT_EQ(game.totalScore, 2010);
            EXPECT_EQ(stage.stars, 0);
            EXPECT_EQ(stage.readyCountdown, 45);
            EXPECT_EQ(stage.playerX, 160.0f);
            EXPECT_EQ(stage.playerY, 288.0f);
            EXPECT_EQ(stage.warpPhase, kWarpNone);
            EXPECT_EQ(stage.warpTimer, 0);
            EXPECT_TRUE(Started(2));
        }
        EXPECT_EQ(Started(2), c.retried);
        qt::StopHeadlessGame();
    }
}

// Unlike the tally, time over needs no release. Z held through the give-up frame retries on the
// very next frame, and keeping Z held afterwards does not leave play.
TEST_F(TimeOverTest, AJumpKeyHeldIntoTimeOverRetriesAtOnce) {
    ReachTimeOver(Keys({kKeyF2, kZ}));
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kScenePlay);
    EXPECT_EQ(stage.timeLeft, 1100);
    Step(Keys({kZ}));
    EXPECT_EQ(game.scene, kScenePlay);
}

TEST_F(EndScreensTest, SpaceOnTheEndingReturnsToTheTitleWithItsTrack) {
    Start();
    ReachStageOneTally(1);
    game.stageIndex = 5;
    Step();
    Step(Keys({kZ}));
    ASSERT_EQ(game.scene, kSceneEnding);
    Step();
    EXPECT_EQ(game.scene, kSceneEnding);
    Steps(3, Keys({kZ}));
    EXPECT_EQ(game.scene, kSceneEnding);
    Step(Keys({kKeySpace}));
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_TRUE(Started(0));
    Step();
    // The menu reopens on the mode last played, and its best score is shown from hiScore of that
    // mode.
    EXPECT_EQ(game.titleMenuOpen, 1);   // back on the menu with the last mode selected
    EXPECT_EQ(game.gameMode, kModeHard);
    EXPECT_TRUE(HasText({98, 248, kYellow, "HiScore：" + std::to_string(game.hiScore[1])}));
}

// ---- whole games through the replay runner ----

std::string Script(int mode, int stages) {
    // Each script line is a frame count and a key, with "-" for no key. Each stage is 80 idle
    // frames to fall onto its goal, then Space for the tally and Z to confirm. The closing Space
    // leaves the ending for the title.
    std::string s = "1 Z\n1 -\n";
    for (int i = 0; i < mode; ++i) s += "1 Down\n1 -\n";
    s += "1 Z\n1 -\n1 Z\n1 -\n";   // choose; start the how-to page
    for (int k = 0; k < stages; ++k) {
        s += "80 -\n1 Space\n1 -\n1 Z\n1 -\n";   // fall to the goal; tally; confirm
    }
    s += "1 Space\n3 -\n";
    return s;
}

using Trace = std::vector<std::map<std::string, std::string>>;

Trace RunTrace(const std::string& dataDir, const std::string& script) {
    qt::ReplayRun run = qt::RunReplay(dataDir, script, "--trace");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Trace trace;
    for (const std::string& line : run.lines) {
        // Only lines starting with "frame=" are trace records; any other runner output is skipped.
        if (line.rfind("frame=", 0) == 0) trace.push_back(qt::ParseTraceLine(line));
    }
    return trace;
}

// at() throws if a frame lacks the key, so a renamed trace field fails loudly rather than reading
// as zero.
int Int(const std::map<std::string, std::string>& f, const char* key) { return std::stoi(f.at(key)); }

struct StageResult {
    int timeLeft, stars;
};

struct ModeCase {
    int mode;
    std::vector<StageResult> stages;   // at the goal, worked out from the fixtures
    int finalScore;
};

// Limits 1000..1500 (doubled in normal on every start but a retry), 300 a
// time bonus (none in the third mode), 10 a star.
const ModeCase kModes[] = {
    {kModeNormal, {{2000, 1}, {2500, 2}, {2400, 3}, {3200, 1}, {2800, 1}, {3000, 0}}, 15980},
    {kModeHard, {{1000, 1}, {1400, 2}, {1200, 3}, {1900, 1}, {1400, 1}, {1500, 0}}, 8480},
    {kModeThird, {{1000, 1}, {1100, 2}, {1200, 3}, {1300, 1}, {1400, 1}, {1500, 0}}, 7580},
};

// For each mode the test records the first goal frame of every stage and every change of
// totalScore. It then checks each stage's figures, the running totals, the ending-to-title path,
// the best scores in the trace and the bytes of the save file.
TEST(WholeGameTest, EachTimedModeRunsFromTheTitleThroughSixStagesToTheEnding) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.mode);
        const std::string dataDir = qt::MakeDataDir(GameFiles());
        const Trace trace = RunTrace(dataDir, Script(c.mode, 6));
        ASSERT_FALSE(trace.empty());

        // Pointers into trace stay valid because trace is const and never grows after RunTrace.
        std::map<int, const std::map<std::string, std::string>*> goals;   // first goal frame a stage
        int runningTotal = 0;
        std::vector<int> totals;
        int lastTotal = 0;
        for (const auto& f : trace) {
            const int stage = Int(f, "stageIndex");
            if (Int(f, "scene") == kSceneGoal && !goals.count(stage)) goals[stage] = &f;
            if (Int(f, "totalScore") != lastTotal) {
                lastTotal = Int(f, "totalScore");
                totals.push_back(lastTotal);
            }
        }
        ASSERT_EQ(goals.size(), static_cast<std::size_t>(kStages));
        std::vector<int> expectedTotals;
        for (int k = 0; k < kStages; ++k) {
            SCOPED_TRACE(k);
            const auto& f = *goals[k];
            // A positive ready countdown means the goal was touched before the clock started, so
            // timeLeft is still the stage's starting value.
            EXPECT_GT(Int(f, "readyCountdown"), 0);   // reached before the clock ran
            EXPECT_EQ(Int(f, "timeLeft"), c.stages[k].timeLeft);
            EXPECT_EQ(Int(f, "stars"), c.stages[k].stars);
            EXPECT_EQ(Int(f, "gameMode"), c.mode);
            runningTotal += c.stages[k].timeLeft + 10 * c.stages[k].stars;
            // Only five totals are pushed because the final confirm does not add its stage into
            // totalScore; for normal mode the list is 2010, 4530, 6960, 10170, 12980.
            if (k < 5) expectedTotals.push_back(runningTotal);
        }
        EXPECT_EQ(runningTotal, c.finalScore);
        expectedTotals.push_back(0);   // the title's new-game reset after the ending
        EXPECT_EQ(totals, expectedTotals);

        // The ending follows the final confirm, then Space leads to the title.
        int ending = -1, title = -1;
        for (size_t i = 0; i < trace.size(); ++i) {
            if (ending < 0 && Int(trace[i], "scene") == kSceneEnding) ending = int(i);
            if (ending >= 0 && title < 0 && Int(trace[i], "scene") == kSceneTitle) title = int(i);
        }
        ASSERT_GE(ending, 0);
        ASSERT_GT(title, ending);
        EXPECT_NE(trace[title].at("music").find("start:0"), std::string::npos);
        std::string best[3] = {"0", "0", "0"};
        best[c.mode] = std::to_string(c.finalScore);
        // The data folder is fresh, so only the mode just played holds a best; the other two stay
        // 0 in both the trace and the save file.
        EXPECT_EQ(trace.back().at("hiScore"), best[0] + "," + best[1] + "," + best[2]);
        int bests[3] = {0, 0, 0};
        bests[c.mode] = c.finalScore;
        EXPECT_EQ(qt::ReadFile(dataDir + "/save/SAVE.dat"), SaveBytes(bests[0], bests[1], bests[2]));
    }
}

TEST(WholeGameTest, AGameThatOnlyEqualsTheBestLeavesTheFileAlone) {
    const std::string dataDir = qt::MakeDataDir(GameFiles());
    const std::string path = dataDir + "/save/SAVE.dat";
    // 8480 is exactly the hard final score in kModes, so this run ties the stored best rather than
    // beating it.
    qt::WriteFile(path, SaveBytes(1, 8480, 3));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(path, old);
    const Trace trace = RunTrace(dataDir, Script(1, 6));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().at("hiScore"), "1,8480,3");
    EXPECT_EQ(qt::ReadFile(path), SaveBytes(1, 8480, 3));
    EXPECT_EQ(fs::last_write_time(path), old);
}

TEST(WholeGameTest, AFirstBestUnlocksStagesFiveAndSixInTheSameRun) {
    const std::string dataDir = qt::MakeDataDir(GameFiles());
    // A whole hard game, then free play from the menu left on hard.
    std::string script = Script(1, 6);
    // After the hard game the menu is back on hard. Two Ups reach free play, mode 3 in the trace,
    // Z opens its stage list, and Up from the first entry reaches cursor 5. That entry is
    // reachable only because the new best unlocked it.
    script += "1 Up\n1 -\n1 Up\n1 -\n1 Z\n1 -\n1 Up\n1 -\n";
    const Trace trace = RunTrace(dataDir, script);
    ASSERT_FALSE(trace.empty());
    const auto& last = trace.back();
    EXPECT_EQ(Int(last, "scene"), kSceneStageSelect);
    EXPECT_EQ(Int(last, "gameMode"), 3);
    EXPECT_EQ(Int(last, "stageCursor"), 5);
}

TEST(WholeGameTest, ARetryInNormalKeepsTheMapLimitAndTheStageTrack) {
    const std::string dataDir = qt::MakeDataDir(GameFiles());
    // Stage 1 and its tally, then stage 2 given up at once and retried.
    std::string script = Script(0, 1);
    // Dropping the closing Space leaves the script in stage 2's play after stage 1's confirm. In
    // the three appended frames F2 gives up, Z retries and one idle frame follows.
    script.resize(script.size() - std::string("1 Space\n3 -\n").size());
    script += "1 F2\n1 Z\n1 -\n";
    const Trace trace = RunTrace(dataDir, script);
    ASSERT_GE(trace.size(), 3u);
    const auto& gaveUp = trace[trace.size() - 3];
    const auto& retried = trace[trace.size() - 2];
    EXPECT_EQ(Int(gaveUp, "scene"), kSceneTimeOver);
    // The give-up frame still shows stage 2's doubled limit of 2200, while the retry restarts from
    // the map's 1100 with stage 2's music track started again.
    EXPECT_EQ(Int(gaveUp, "timeLeft"), 2200);
    EXPECT_EQ(Int(retried, "scene"), kScenePlay);
    EXPECT_EQ(Int(retried, "timeLeft"), 1100);
    EXPECT_EQ(Int(retried, "stageIndex"), 1);
    EXPECT_NE(retried.at("music").find("start:2"), std::string::npos);
}

}   // namespace
