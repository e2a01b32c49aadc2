// Best scores and the save file: its bytes, short, long and missing files, a
// missing folder, writes that fail without losing the old file and succeed
// later, and links planted where the game writes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "game/frame.h"
#include "game/game_main.h"
#include "game/save.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/fresh_game.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

std::string LittleEndian(std::int32_t a, std::int32_t b, std::int32_t c) {
    std::string bytes;
    for (std::int32_t v : {a, b, c}) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    }
    return bytes;
}

// A fresh working directory holding only what the save code sees.
std::string Workdir(bool withSaveFolder = true) {
    std::string dir = qt::MakeDataDir();
    if (!withSaveFolder) fs::remove_all(fs::path(dir) / "save");
    EXPECT_EQ(chdir(dir.c_str()), 0);
    ResetGameGlobals();
    return dir;
}

struct ReadCase {
    const char* name;
    std::string file;
    std::int32_t expected[3];
};

TEST(SaveFileTest, ReadsBytesInFileOrderAndKeepsZeroForWhatIsMissing) {
    const ReadCase cases[] = {
        {"full", LittleEndian(0x01020304, -1, 7), {0x01020304, -1, 7}},
        {"four bytes give mode 0 only", Bytes({0x10, 0x27, 0, 0}), {10000, 0, 0}},
        {"five bytes reach the low byte of mode 1", Bytes({1, 0, 0, 0, 0x2a}), {1, 42, 0}},
        {"empty", "", {0, 0, 0}},
        {"a longer file's tail is ignored", LittleEndian(5, 6, 7) + Bytes({9, 9, 9, 9}), {5, 6, 7}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = Workdir();
        qt::WriteFile(dir + "/save/SAVE.dat", c.file);
        ReadSaveFile();
        EXPECT_EQ(game.hiScore[0], c.expected[0]);
        EXPECT_EQ(game.hiScore[1], c.expected[1]);
        EXPECT_EQ(game.hiScore[2], c.expected[2]);
    }
}

TEST(SaveFileTest, NoFileAndNoFolderLeaveEveryBestAtZero) {
    for (bool folder : {true, false}) {
        Workdir(folder);
        ReadSaveFile();
        EXPECT_EQ(game.hiScore[0], 0);
        EXPECT_EQ(game.hiScore[1], 0);
        EXPECT_EQ(game.hiScore[2], 0);
    }
}

TEST(SaveFileTest, ABetterFinalScoreRewritesAllTwelveBytes) {
    std::string dir = Workdir();
    qt::WriteFile(dir + "/save/SAVE.dat", LittleEndian(100, 200, 300));
    ReadSaveFile();
    game.gameMode = kModeHard;
    RecordFinalScore(201);
    EXPECT_EQ(game.hiScore[1], 201);
    EXPECT_EQ(qt::ReadFile(dir + "/save/SAVE.dat"), LittleEndian(100, 201, 300));
    EXPECT_FALSE(fs::exists(dir + "/save/SAVE.dat.tmp"));
}

TEST(SaveFileTest, AnEqualOrLowerScoreDoesNotTouchTheFile) {
    std::string dir = Workdir();
    const std::string path = dir + "/save/SAVE.dat";
    qt::WriteFile(path, LittleEndian(100, 200, 300));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(path, old);
    ReadSaveFile();
    for (int score : {300, 299, -5}) {
        game.gameMode = kModeThird;
        RecordFinalScore(score);
    }
    EXPECT_EQ(game.hiScore[2], 300);
    EXPECT_EQ(qt::ReadFile(path), LittleEndian(100, 200, 300));
    EXPECT_EQ(fs::last_write_time(path), old);
}

TEST(SaveFileTest, FreePlayKeepsNoBestScore) {
    std::string dir = Workdir();
    game.gameMode = kModeFreePlay;
    RecordFinalScore(99999);
    EXPECT_EQ(game.hiScore[0], 0);
    EXPECT_EQ(game.hiScore[1], 0);
    EXPECT_EQ(game.hiScore[2], 0);
    EXPECT_FALSE(fs::exists(dir + "/save/SAVE.dat"));
}

TEST(SaveFileTest, TheFirstBestOfAModeCreatesTheFileAndAMissingFolder) {
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder present" : "folder missing");
        std::string dir = Workdir(folder);
        game.gameMode = kModeNormal;
        RecordFinalScore(15980);
        EXPECT_EQ(qt::ReadFile(dir + "/save/SAVE.dat"), LittleEndian(15980, 0, 0));
    }
}

// On a failed write the old file stays whole, the new best lives on in
// memory for the rest of the run, and the kit's log gets one line.
void ExpectFailedWriteKeepsOldFile(const std::string& dir) {
    const std::string path = dir + "/save/SAVE.dat";
    game.gameMode = kModeHard;
    RecordFinalScore(500);
    EXPECT_EQ(game.hiScore[1], 500);
    EXPECT_EQ(qt::ReadFile(path), LittleEndian(10, 20, 30));
    const std::string log = qt::ReadFile(dir + "/Log.txt");
    EXPECT_NE(log.find("SAVE.dat"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(SaveFileTest, AWriteThatCannotCreateItsTemporaryFileKeepsTheOldFile) {
    std::string dir = Workdir();
    qt::WriteFile(dir + "/save/SAVE.dat", LittleEndian(10, 20, 30));
    ReadSaveFile();
    fs::create_directory(dir + "/save/SAVE.dat.tmp");   // fails for root too
    ExpectFailedWriteKeepsOldFile(dir);
}

TEST(SaveFileTest, AReadOnlySaveFolderKeepsTheOldFile) {
    std::string dir = Workdir();
    qt::WriteFile(dir + "/save/SAVE.dat", LittleEndian(10, 20, 30));
    ReadSaveFile();
    ASSERT_EQ(chmod((dir + "/save").c_str(), 0555), 0);
    if (access((dir + "/save").c_str(), W_OK) == 0) {
        chmod((dir + "/save").c_str(), 0755);
        GTEST_SKIP() << "running with rights that ignore a read-only folder";
    }
    ExpectFailedWriteKeepsOldFile(dir);
    chmod((dir + "/save").c_str(), 0755);
}

TEST(SaveFileTest, TheFileIsReadOnceAtStartUp) {
    std::string dir = qt::MakeDataDir({{"save/SAVE.dat", LittleEndian(0, 4321, 0)}});
    ASSERT_EQ(qt::StartHeadlessGame(dir), 1);
    EXPECT_EQ(game.hiScore[1], 4321);
    qt::StopHeadlessGame();
}

// A save file that is there but cannot be read used to be taken for no file
// and written over (bests 10000/20000/30000 became 0/17960/0). Now it is left
// alone: one log line, and the bests of this run live on in memory.
void ExpectUnreadableFileKeptAndBestInMemory(const std::string& dir) {
    ReadSaveFile();
    for (int score : {17960, 18000}) {
        game.gameMode = kModeHard;
        RecordFinalScore(score);
    }
    EXPECT_EQ(game.hiScore[1], 18000);
    EXPECT_FALSE(fs::exists(dir + "/save/SAVE.dat.tmp"));
    const std::string log = qt::ReadFile(dir + "/Log.txt");
    EXPECT_NE(log.find("SAVE.dat"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(SaveFileTest, ASaveFileThatIsNoRegularFileIsNeverWrittenOver) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        bool (*stillThere)(const std::string& path);
    } cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directory(p); },
         [](const std::string& p) { return fs::is_directory(p); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         [](const std::string& p) { return fs::is_fifo(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = Workdir();
        c.make(dir + "/save/SAVE.dat");
        alarm(20);   // an open that waits for a writer ends the test
        ExpectUnreadableFileKeptAndBestInMemory(dir);
        alarm(0);
        EXPECT_TRUE(c.stillThere(dir + "/save/SAVE.dat"));
    }
}

// Root reads any file, so as root the run that meets the unreadable file is
// a child that has dropped to the nobody user, in folders it may write to.
TEST(SaveFileTest, ASaveFileThePlayerCannotReadIsNeverWrittenOver) {
    std::string dir = Workdir();
    const std::string path = dir + "/save/SAVE.dat";
    qt::WriteFile(path, LittleEndian(10000, 20000, 30000));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    if (getuid() != 0) {
        if (access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "the file stays readable";
        ExpectUnreadableFileKeptAndBestInMemory(dir);
    } else {
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        ASSERT_EQ(chmod((dir + "/save").c_str(), 0777), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            if (access(path.c_str(), R_OK) == 0) _exit(3);
            ReadSaveFile();
            game.gameMode = kModeHard;
            RecordFinalScore(17960);
            _exit(game.hiScore[1] == 17960 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "cannot drop to the nobody user";
        ASSERT_NE(WEXITSTATUS(status), 3) << "the nobody user can read the file";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the best of the run was not kept";
        const std::string log = qt::ReadFile(dir + "/Log.txt");
        EXPECT_NE(log.find("SAVE.dat"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
    chmod(path.c_str(), 0644);
    EXPECT_EQ(qt::ReadFile(path), LittleEndian(10000, 20000, 30000));
}

// A save folder that refuses the write of a new best and later accepts it:
// the best is written at the next save, or at the latest as the game quits,
// the failure is reported (on stderr when Log.txt cannot take it either) and
// so is the later success.
enum class Refusal { TemporaryTaken, ReadOnlyFolder, FullDisk };

struct RefusedSave {
    std::string base;   // the data folder
    std::string work;   // the game's working folder: the data folder, or a full disk
    std::unique_ptr<qt::FullFileSystem> disk;
};

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// False when this machine cannot refuse the write this way.
bool Refuse(Refusal refusal, RefusedSave& place) {
    place.base = qt::MakeDataDir();
    place.work = place.base;
    if (refusal == Refusal::FullDisk) {
        place.work = place.base + "/disk";
        place.disk = std::make_unique<qt::FullFileSystem>(place.work);
        if (!place.disk->Mounted()) return false;
        for (const char* sub : {"media", "sound", "music", "mapdata"})
            fs::create_directory_symlink(place.base + "/" + sub, place.work + "/" + sub);
    }
    qt::WriteFile(place.work + "/save/SAVE.dat", LittleEndian(10, 20, 30));
    switch (refusal) {
    case Refusal::TemporaryTaken:
        fs::create_directory(place.work + "/save/SAVE.dat.tmp");   // refuses root too
        return true;
    case Refusal::ReadOnlyFolder:
        chmod((place.work + "/save").c_str(), 0555);
        return access((place.work + "/save").c_str(), W_OK) != 0;
    case Refusal::FullDisk: place.disk->Fill(); return true;
    }
    return false;
}

void Accept(Refusal refusal, RefusedSave& place) {
    switch (refusal) {
    case Refusal::TemporaryTaken: fs::remove(place.work + "/save/SAVE.dat.tmp"); break;
    case Refusal::ReadOnlyFolder: chmod((place.work + "/save").c_str(), 0755); break;
    case Refusal::FullDisk: place.disk->Free(); break;
    }
}

struct QuitHook {
    Refusal refusal;
    RefusedSave* place;
};

// The first pass of the loop: a hard game's final score that cannot be
// saved, then the folder takes writes again and the window closes.
void FinishAGameThenQuit(void* user) {
    auto* hook = static_cast<QuitHook*>(user);
    game.gameMode = kModeHard;
    RecordFinalScore(500);
    EXPECT_EQ(qt::ReadFile(hook->place->work + "/save/SAVE.dat"), LittleEndian(10, 20, 30));
    Accept(hook->refusal, *hook->place);
    KitSetFrameHooks(nullptr, nullptr, nullptr);
    KitRequestClose();
}

TEST(SaveFileTest, ABestTheFolderRefusedIsWrittenOnceTheFolderTakesWrites) {
    struct Case {
        const char* name;
        Refusal refusal;
        bool atQuit;   // else at the next save
    } cases[] = {
        {"the temporary's place is taken; the next save", Refusal::TemporaryTaken, false},
        {"the temporary's place is taken; quitting", Refusal::TemporaryTaken, true},
        {"a read-only save folder; the next save", Refusal::ReadOnlyFolder, false},
        {"a read-only save folder; quitting", Refusal::ReadOnlyFolder, true},
        {"a full disk under Log.txt too; the next save", Refusal::FullDisk, false},
        {"a full disk under Log.txt too; quitting", Refusal::FullDisk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusedSave place;
        if (!Refuse(c.refusal, place)) {
            Accept(c.refusal, place);
            std::printf("skipped (%s): this machine does not refuse the write so\n", c.name);
            continue;
        }
        KitResetForTests();
        ResetGameGlobals();
        ASSERT_EQ(chdir(place.work.c_str()), 0);
        testing::internal::CaptureStderr();
        std::string expected;
        if (c.atQuit) {
            KitSetHeadless(true);
            QuitHook hook{c.refusal, &place};
            KitSetFrameHooks(FinishAGameThenQuit, nullptr, &hook);
            EXPECT_EQ(GameMain(""), 0);
            expected = LittleEndian(10, 500, 30);
        } else {
            ReadSaveFile();
            game.gameMode = kModeHard;
            RecordFinalScore(500);
            EXPECT_EQ(qt::ReadFile(place.work + "/save/SAVE.dat"), LittleEndian(10, 20, 30));
            Accept(c.refusal, place);
            game.gameMode = kModeNormal;
            RecordFinalScore(600);
            expected = LittleEndian(600, 500, 30);
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        KitResetForTests();
        EXPECT_EQ(qt::ReadFile(place.work + "/save/SAVE.dat"), expected);
        EXPECT_FALSE(fs::exists(place.work + "/save/SAVE.dat.tmp"));
        const std::string log = qt::ReadFile(place.work + "/Log.txt");
        const std::string said = log + errors;
        EXPECT_EQ(Count(said, "save: cannot write"), 1) << said;
        EXPECT_EQ(Count(log, "SAVE.dat is written now"), 1) << said;
        if (c.refusal == Refusal::FullDisk) {
            EXPECT_NE(errors.find("save: cannot write save\\SAVE.dat: No space left on device"),
                      std::string::npos)
                << errors;
        }
        Accept(c.refusal, place);   // again, should the game never have got to it: the folder must go at exit
        ASSERT_EQ(chdir(place.base.c_str()), 0);
    }
}

// A link planted where the game writes (Log.txt, the save's temporary) never
// carries a write to the file it points at: the file outside keeps its bytes
// or stays absent, SAVE.dat gets the new best as a file of its own, and the
// log's lines reach stderr.
TEST(SaveFileTest, ALinkPlantedWhereTheGameWritesIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        const char* link;
        bool outsideExists;
    } cases[] = {
        {"Log.txt to a file outside", "Log.txt", true},
        {"Log.txt to no file yet", "Log.txt", false},
        {"the temporary to a file outside", "save/SAVE.dat.tmp", true},
        {"the temporary to no file yet", "save/SAVE.dat.tmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = qt::MakeDataDir();
        const std::string outside = dir + ".outside";
        if (c.outsideExists) qt::WriteFile(outside, "not the game's");
        fs::create_symlink(outside, dir + "/" + c.link);
        testing::internal::CaptureStderr();
        ASSERT_EQ(qt::StartHeadlessGame(dir), 1);
        LoadStageMap("mapdata\\stage09.txt");   // one log line: no such map
        game.gameMode = kModeHard;
        RecordFinalScore(500);
        qt::StopHeadlessGame();
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.outsideExists) {
            EXPECT_EQ(qt::ReadFile(outside), "not the game's");
        } else {
            EXPECT_FALSE(fs::exists(outside));
        }
        EXPECT_FALSE(fs::is_symlink(dir + "/save/SAVE.dat"));
        EXPECT_EQ(qt::ReadFile(dir + "/save/SAVE.dat"), LittleEndian(0, 500, 0));
        if (std::string(c.link) == "Log.txt") {
            EXPECT_TRUE(fs::is_symlink(dir + "/Log.txt"));
            EXPECT_NE(errors.find("stage09.txt"), std::string::npos) << errors;
        }
        fs::remove(outside);
    }
}

}   // namespace
