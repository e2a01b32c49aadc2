// The program frame: start-up, exit codes, input flags, F1, and the media slots.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frame.h"
#include "game/game_main.h"
#include "game/input.h"
#include "game/media.h"
#include "game/save.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/fresh_game.h"
#include "tests/support/test_support.h"

namespace {

// Counts the recorded kit calls with this exact name; it counts nothing unless call recording was
// switched on before the calls were made, as RunMain and the object-sheet test do.
int CountCalls(const std::string& name) {
    int count = 0;
    for (const KitCall& call : KitRecordedCalls()) count += call.name == name ? 1 : 0;
    return count;
}

// Keeps the paths of the recorded audio events of one kind in the order they happened, so a test
// can count loads, starts or plays after KitClearAudioEvents.
std::vector<std::string> AudioPaths(KitAudioEvent::Kind kind) {
    std::vector<std::string> paths;
    for (const KitAudioEvent& event : KitAudioEvents()) {
        if (event.kind == kind) paths.push_back(event.path);
    }
    return paths;
}

// Runs GameMain headless in dir; the hook holds Escape from frame `escapeAt`.
struct MainRun {
    // What GameMain returned.
    int exitCode;
    // The kit's count of presented frames when GameMain returned.
    int frames;
};

// Shared between RunMain and the frame hook; begun counts the hook's calls from zero, so a closeAt
// of -1 never matches it.
struct HookState {
    int escapeAt;
    int closeAt;
    int begun = 0;
};

// Runs once per frame through the kit's frame hooks. With escapeAt 3 the calls numbered 0, 1 and 2
// leave Escape released and call 3 holds it, so three frames run; on call closeAt it asks the kit
// to close the window as well.
void HoldEscapeLater(void* user) {
    auto* state = static_cast<HookState*>(user);
    if (state->begun == state->closeAt) KitRequestClose();
    KitSetKeyHeld(kKeyEscape, state->begun >= state->escapeAt);
    ++state->begun;
}

// Resets the kit and the game globals so each run starts alike, then changes the working folder to
// dir and leaves it there. The hook state lives on this stack frame, which lasts until GameMain
// has returned.
MainRun RunMain(const std::string& dir, const char* commandLine, int escapeAt, int closeAt = -1) {
    KitResetForTests();
    ResetGameGlobals();
    EXPECT_EQ(chdir(dir.c_str()), 0);
    KitSetHeadless(true);
    KitSetCallRecording(true);
    HookState state{escapeAt, closeAt};
    KitSetFrameHooks(HoldEscapeLater, nullptr, &state);
    int code = GameMain(commandLine);
    return {code, KitPresentedFrames()};
}

// Escape is held from the very first hook call, so the loop leaves on its first pass, yet the kit
// is still shut down once.
TEST(GameMainTest, EscapeBeforeTheFirstFrameEndsWithZeroAndNoFrame) {
    std::string dir = qt::MakeDataDir();
    MainRun run = RunMain(dir, "", 0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.frames, 0);
    EXPECT_EQ(CountCalls("GetPadBits"), 0);   // no game frame ran
    EXPECT_EQ(CountCalls("PresentFrame"), 0);
    EXPECT_EQ(CountCalls("ShutdownKit"), 1);
    KitResetForTests();
}

// The start-up and loop calls in the order they were made, "Name(args)".
std::vector<std::string> FrameCalls() {
    // Only these names are compared; any other recorded call is left out of the list.
    static const std::vector<std::string> wanted = {
        "ChangeWindowMode", "StartKit",    "SelectDrawTarget", "SetColorKey",  "PumpMessages",
        "IsKeyHeld",        "ClearTarget", "GetPadBits",       "PresentFrame", "ShutdownKit"};
    std::vector<std::string> calls;
    bool looping = false;
    for (const KitCall& call : KitRecordedCalls()) {
        if (std::find(wanted.begin(), wanted.end(), call.name) == wanted.end()) continue;
        // The loop starts at the first PumpMessages, and from then on every ClearTarget counts as
        // the game's.
        looping = looping || call.name == "PumpMessages";
        // The kit clears its own target while it starts; that is not the game's.
        if (call.name == "ClearTarget" && !looping) continue;
        // Only Escape belongs to the loop; the frame polls the other keys.
        if (call.name == "IsKeyHeld" && call.args.at(0) != double(kKeyEscape)) continue;
        // Only the pad read with the argument 0x1001 is kept, which KitFormatCall writes as
        // GetPadBits(4097) in the expected list.
        if (call.name == "GetPadBits" && call.args.at(0) != double(0x1001)) continue;
        calls.push_back(KitFormatCall(call));
    }
    return calls;
}

// Three passes run a frame each and the fourth finds Escape and goes straight to ShutdownKit; in
// the second run Escape never comes, and the close asked for on hook call 5 ends the loop after
// five frames.
TEST(GameMainTest, EscapeAndCloseEndTheLoopAtTheTopOfAPass) {
    std::string dir = qt::MakeDataDir();
    MainRun escaped = RunMain(dir, "", 3);
    EXPECT_EQ(escaped.exitCode, 0);
    EXPECT_EQ(escaped.frames, 3);
    // Each pass: the pump, Escape, clear, one game frame, present; the pass
    // that finds Escape held runs no frame.
    std::vector<std::string> expected = {"ChangeWindowMode(1)", "StartKit()", "SelectDrawTarget(-2)",
                                         "SetColorKey(255, 0, 255)"};
    for (int pass = 0; pass < 3; ++pass) {
        for (const char* call :
             {"PumpMessages()", "IsKeyHeld(1)", "ClearTarget()", "GetPadBits(4097)", "PresentFrame()"}) {
            expected.push_back(call);
        }
    }
    for (const char* call : {"PumpMessages()", "IsKeyHeld(1)", "ShutdownKit()"}) expected.push_back(call);
    EXPECT_EQ(FrameCalls(), expected);
    MainRun closed = RunMain(dir, "", 1000, 5);
    EXPECT_EQ(closed.exitCode, 0);
    EXPECT_EQ(closed.frames, 5);
    KitResetForTests();
}

// The first sheet fails during start-up, so the loop never starts and no message is pumped.
TEST(GameMainTest, MissingFirstSheetEndsWithMinusOneAndLogsThePath) {
    std::string dir = qt::MakeDataDir();
    std::filesystem::remove(dir + "/media/char.png");
    MainRun run = RunMain(dir, "", 1000);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.frames, 0);
    std::string log = qt::ReadFile(dir + "/Log.txt");
    EXPECT_NE(log.find("char.png"), std::string::npos) << log;
    // The kit is shut down all the same, so a full-screen mode is given back.
    EXPECT_EQ(CountCalls("ShutdownKit"), 1);
    EXPECT_EQ(CountCalls("PumpMessages"), 0);
    KitResetForTests();
}

// Drives LoadGameResources by hand rather than through GameMain so the partial load can be
// checked: SAVE.dat holds a 5, but the load stops at the third sheet, before the save is read.
TEST(GameMainTest, MissingObjectSheetStopsLoadingThereAndReadsNoSaveFile) {
    std::string dir = qt::MakeDataDir({{"save/SAVE.dat", std::string("\x05\0\0\0", 4)}});
    std::filesystem::remove(dir + "/media/object.png");
    media.musicSlot[2] = 77;   // not cleared on this path
    KitResetForTests();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    KitSetHeadless(true);
    KitSetCallRecording(true);
    ASSERT_EQ(StartKit(), 0);
    EXPECT_EQ(LoadGameResources(), -1);
    // Three sheet loads: the two before the object sheet and the failed object sheet itself.
    EXPECT_EQ(CountCalls("LoadImageTiles"), 3);
    EXPECT_EQ(media.musicSlot[2], 77);
    EXPECT_EQ(game.hiScore[0], 0);   // the save file was not read
    ShutdownKit();
    KitResetForTests();
    // Clears the slot value and any other globals this run changed, since no fixture does it here.
    ResetGameGlobals();
}

// Only the exact text "-f" skips ChangeWindowMode; case, trailing space, a leading space or an
// extra argument each keep the single windowed-mode call. Each run resets the kit, so the count is
// per run.
TEST(GameMainTest, OnlyExactlyDashFAsksForFullScreen) {
    std::string dir = qt::MakeDataDir();
    struct Case {
        const char* commandLine;
        int windowCalls;
    };
    const Case cases[] = {{"-f", 0}, {"", 1}, {"-F", 1}, {"-f ", 1}, {"-f -x", 1}, {" -f", 1}};
    for (const Case& c : cases) {
        RunMain(dir, c.commandLine, 0);
        EXPECT_EQ(CountCalls("ChangeWindowMode"), c.windowCalls) << "'" << c.commandLine << "'";
    }
    KitResetForTests();
}

// Each test gets a fresh data folder with the headless game already started; TearDown stops it and
// resets the globals for the next test.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qt::MakeDataDir();
        ASSERT_EQ(qt::StartHeadlessGame(dir_), 1);
    }
    void TearDown() override {
        qt::StopHeadlessGame();
        ResetGameGlobals();
    }
    // One frame with nothing dispatched: only the flags are polled.
    void PollWith(const std::vector<int>& keys, int pad) {
        // Releasing every key first stops keys from one case staying held into the next.
        KitReleaseAllKeys();
        for (int key : keys) KitSetKeyHeld(key, true);
        KitSetPadBits(pad);
        game.scene = 99;
        UpdateFrame();
    }
    std::string dir_;
};

// Each case lists the held flags expected after one poll; pad button 2 sets both jump and back,
// and C and the numeric-pad key codes set nothing.
TEST_F(FrameTest, HeldFlagsFollowKeysAndPadBits) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        int pad;
        int jump, back, right, left, up, down;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0, 0, 0, 0, 0, 0},
        {"Z", {44}, 0, 1, 0, 0, 0, 0, 0},
        {"X", {45}, 0, 0, 1, 0, 0, 0, 0},
        {"C does nothing", {46}, 0, 0, 0, 0, 0, 0, 0},
        {"pad button 1", {}, 0x10, 1, 0, 0, 0, 0, 0},
        {"pad button 2 is jump and back", {}, 0x20, 1, 1, 0, 0, 0, 0},
        {"pad button 3", {}, 0x40, 0, 1, 0, 0, 0, 0},
        {"arrows", {kKeyRight, kKeyLeft, kKeyUp, kKeyDown}, 0, 0, 0, 1, 1, 1, 1},
        {"stick", {}, 0x1 | 0x2 | 0x4 | 0x8, 0, 0, 1, 1, 1, 1},
        {"stick right only", {}, 0x4, 0, 0, 1, 0, 0, 0},
        {"numeric pad arrows do nothing", {72, 75, 77, 80}, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PollWith(c.keys, c.pad);
        EXPECT_EQ(input.jumpHeld, c.jump) << c.what;
        EXPECT_EQ(input.backHeld, c.back) << c.what;
        EXPECT_EQ(input.rightHeld, c.right) << c.what;
        EXPECT_EQ(input.leftHeld, c.left) << c.what;
        EXPECT_EQ(input.upHeld, c.up) << c.what;
        EXPECT_EQ(input.downHeld, c.down) << c.what;
    }
}

TEST_F(FrameTest, PollingLeavesTheLatchesAlone) {
    input.jumpLatch = input.upLatch = input.downLatch = input.rightLatch = input.leftLatch = 1;
    PollWith({}, 0);
    // All five latches must still be 1 after the poll.
    EXPECT_EQ(input.jumpLatch + input.upLatch + input.downLatch + input.rightLatch + input.leftLatch, 5);
}

TEST_F(FrameTest, F1SendsAnySceneToTheTitleAndStopsTheMusic) {
    PlayStageMusic(2);
    ASSERT_TRUE(KitIsMusicHandlePlaying(media.musicSlot[2]));
    KitSetKeyHeld(kKeyF1, true);
    game.scene = kSceneTimeOver;
    UpdateFrame();
    EXPECT_EQ(game.scene, kSceneTitle);
    EXPECT_FALSE(KitIsMusicHandlePlaying(media.musicSlot[2]));
}

// Five calls while the track plays give one load and one start; after StopAllMusic a sixth call
// starts it again from the slot it kept, without a second load.
TEST_F(FrameTest, ATrackLoadsOnceAndIsNotRestartedWhilePlaying) {
    KitClearAudioEvents();
    for (int i = 0; i < 5; ++i) PlayStageMusic(0);
    EXPECT_EQ(AudioPaths(KitAudioEvent::LoadMusic).size(), 1u);
    EXPECT_EQ(AudioPaths(KitAudioEvent::StartMusic).size(), 1u);
    StopAllMusic();
    PlayStageMusic(0);
    EXPECT_EQ(AudioPaths(KitAudioEvent::LoadMusic).size(), 1u);
    EXPECT_EQ(AudioPaths(KitAudioEvent::StartMusic).size(), 2u);
}

// Track 1 is started first so the test can see the out-of-range calls neither add events nor stop
// the track already playing.
TEST_F(FrameTest, OutOfRangeTrackAndSlotDoNothing) {
    PlayStageMusic(1);
    KitClearAudioEvents();
    PlayStageMusic(6);
    PlayStageMusic(-1);
    PlaySoundSlot(kSoundSlots);
    PlaySoundSlot(-1);
    EXPECT_TRUE(KitAudioEvents().empty());
    EXPECT_TRUE(KitIsMusicHandlePlaying(media.musicSlot[1]));
}

// The first play tries the missing file once and stores -1 in the slot; the second play sees -1
// and does not load again, while the jump sound loads once into a slot above zero.
TEST_F(FrameTest, AFailedSoundKeepsMinusOneAndIsNeverLoadedAgain) {
    std::filesystem::remove(dir_ + "/sound/coin.wav");
    KitClearAudioEvents();
    PlaySoundSlot(kSoundCoin);
    PlaySoundSlot(kSoundCoin);
    EXPECT_EQ(media.soundSlot[kSoundCoin], -1);
    EXPECT_EQ(AudioPaths(KitAudioEvent::LoadSound).size(), 1u);
    PlaySoundSlot(kSoundJump);
    PlaySoundSlot(kSoundJump);
    EXPECT_GT(media.soundSlot[kSoundJump], 0);
    EXPECT_EQ(AudioPaths(KitAudioEvent::LoadSound).size(), 2u);
    // The failed slot asks the kit to play -1, which plays nothing.
    EXPECT_EQ(AudioPaths(KitAudioEvent::PlaySound).size(), 2u);
}

// A track whose file is gone is tried once, keeps -1, and neither call asks the kit to start it.
TEST_F(FrameTest, AFailedTrackIsNeverRetriedOrStarted) {
    std::filesystem::remove(dir_ + "/music/stage03.mid");
    KitClearAudioEvents();
    PlayStageMusic(3);
    PlayStageMusic(3);
    EXPECT_EQ(media.musicSlot[3], -1);
    EXPECT_EQ(AudioPaths(KitAudioEvent::LoadMusic).size(), 1u);
    EXPECT_TRUE(AudioPaths(KitAudioEvent::StartMusic).empty());
}

}   // namespace
