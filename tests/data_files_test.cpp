// A player's data folder with things in it that are no files: the game still
// starts, the title keeps running its frames, and the log gets one line per
// file and cause instead of one a frame.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/frame.h"
#include "game/media.h"
#include "game/save.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit_headless.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(DataFilesTest, TheTitleRunsOverAMapThatIsNoFileAndLogsItOnce) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        const char* cause;
    } cases[] = {
        {"missing", [](const std::string& p) { fs::remove(p); }, "No such file"},
        {"a FIFO",
         [](const std::string& p) {
             fs::remove(p);
             mkfifo(p.c_str(), 0644);
         },
         "not a regular file"},
        {"a folder",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = qt::MakeDataDir({{"media/title.txt", qt::FixtureMap().Text()}}, true);
        c.make(dir + "/media/title.txt");
        c.make(dir + "/save/SAVE.dat");
        alarm(20);   // a blocked open ends the test instead of hanging it
        ASSERT_EQ(qt::StartHeadlessGame(dir), 1);
        for (int frame = 0; frame < 120; ++frame) UpdateFrame();
        LoadStageMap("media\\title.txt");
        alarm(0);
        qt::StopHeadlessGame();
        const std::string log = qt::ReadFile(dir + "/Log.txt");
        EXPECT_EQ(CountOf(log, "(media/title.txt)"), 1) << log;
        EXPECT_EQ(CountOf(log, c.cause), std::string(c.name) == "missing" ? 1 : 2) << log;
        EXPECT_EQ(CountOf(log, "\n"), std::string(c.name) == "missing" ? 1 : 2) << log;
        fs::remove_all(dir);
    }
}

// A FIFO in place of a sprite sheet used to hold start-up for ever.
TEST(DataFilesTest, ASheetThatIsAFifoFailsStartUpAtOnce) {
    std::string dir = qt::MakeDataDir();
    fs::remove(dir + "/media/char.png");
    ASSERT_EQ(mkfifo((dir + "/media/char.png").c_str(), 0644), 0);
    alarm(20);
    EXPECT_EQ(qt::StartHeadlessGame(dir), -1);
    alarm(0);
    qt::StopHeadlessGame();
    const std::string log = qt::ReadFile(dir + "/Log.txt");
    EXPECT_NE(log.find("char.png): not a regular file"), std::string::npos) << log;
    fs::remove_all(dir);
}

// In a read-only working folder neither Log.txt nor the save can be written:
// start-up says so on stderr, and so does a best that cannot be kept. Root
// writes anywhere, so as root the game runs in a child that has dropped to
// the nobody user.
TEST(DataFilesTest, AReadOnlyWorkingFolderIsReportedOnStderr) {
    std::string dir = qt::MakeDataDir();
    const std::string errors = fs::temp_directory_path() / ("readonly_errors_" + std::to_string(getpid()));
    fs::remove(dir + "/Log.txt");
    ASSERT_EQ(chmod((dir + "/save").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || dup2(out, 2) < 0) _exit(2);
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        if (access(dir.c_str(), W_OK) == 0) _exit(3);
        if (qt::StartHeadlessGame(dir) != 1) _exit(4);
        game.gameMode = kModeNormal;
        RecordFinalScore(15980);
        qt::StopHeadlessGame();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(dir.c_str(), 0755);
    chmod((dir + "/save").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the folder stays writable";
    ASSERT_NE(WEXITSTATUS(status), 2) << "cannot set the child up";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = qt::ReadFile(errors);
    EXPECT_NE(text.find("cannot write Log.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("SAVE.dat"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir + "/save/SAVE.dat"));
    fs::remove(errors);
    fs::remove_all(dir);
}

}   // namespace
