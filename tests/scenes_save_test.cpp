// Best scores and the save file: its bytes, short, long and missing files, a
// missing folder, and writes that fail without losing the old file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/save.h"
#include "game/state.h"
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

}  // namespace
