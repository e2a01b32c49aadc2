// A player's data folder with things in it that are no files: the game still
// starts, the title keeps running its frames, and the log gets one line per
// file and cause instead of one a frame.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/frame.h"
#include "game/save.h"
#include "game/stage_map.h"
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
        {"a FIFO", [](const std::string& p) { fs::remove(p); mkfifo(p.c_str(), 0644); }, "not a regular file"},
        {"a folder", [](const std::string& p) { fs::remove(p); fs::create_directory(p); }, "not a regular file"},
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

}  // namespace
