// The kit's file reading: lines end only at CR LF, long lines come in pieces,
// and the end of the file is reported right after the last byte was read.
// Only regular files are read and nothing blocks; a file that fails over and
// over is logged once per cause; where Log.txt cannot be written the line
// goes to stderr, and a Log.txt that is no regular file never holds the game.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class KitFiles : public ::testing::Test {
protected:
    void SetUp() override {
        KitResetForTests();
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("kit_files_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "sub");
        fs::current_path(dir_);
    }
    void TearDown() override {
        KitResetForTests();
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Every piece ReadTextLine returns until the end of the file.
    static std::vector<std::string> ReadAll(const std::string& path) {
        int handle = OpenReadFile(path.c_str(), 0);
        EXPECT_NE(handle, 0);
        std::vector<std::string> lines;
        char buffer[1023];
        for (int guard = 0; IsEndOfFile(handle) == 0 && guard < 100; ++guard) {
            int length = ReadTextLine(buffer, 1023, handle);
            EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
            lines.emplace_back(buffer, std::strlen(buffer));
        }
        EXPECT_EQ(IsEndOfFile(handle), 1);
        ReleaseHandle(handle);
        return lines;
    }
    fs::path home_, dir_;
};

TEST_F(KitFiles, ReadTextLineSplitsOnlyAtCrLf) {
    const std::string a1022(1022, 'a');
    const std::string b1023(1023, 'b');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"one line with CR LF", "abc\r\n", {"abc"}},
        {"two lines", "abc\r\ndef\r\n", {"abc", "def"}},
        {"last line without CR LF", "abc\r\ndef", {"abc", "def"}},
        {"empty line in between", "abc\r\n\r\ndef\r\n", {"abc", "", "def"}},
        {"lone CR is a byte", "a\rb\r\n", {"a\rb"}},
        {"lone LF is a byte", "a\nb\r\n", {"a\nb"}},
        {"LF CR is no line end", "a\n\rb", {"a\n\rb"}},
        {"CR before CR LF", "a\r\r\nb", {"a\r", "b"}},
        {"lone CR at the very end", "abc\r", {"abc\r"}},
        {"1,022 bytes fill one call", a1022 + "\r\nx\r\n", {a1022, "x"}},
        {"1,023 bytes take two calls", b1023 + "\r\nx\r\n", {std::string(1022, 'b'), "b", "x"}},
        {"1,023 bytes at the end", b1023, {std::string(1022, 'b'), "b"}},
        {"CR LF split by the limit", std::string(1021, 'c') + "\r\n", {std::string(1021, 'c')}},
        {"a CR LF right after the limit", std::string(1022, 'c') + "\r\n\r\n", {std::string(1022, 'c'), ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("case.txt", c.bytes);
        EXPECT_EQ(ReadAll("case.txt"), c.lines);
    }
}

TEST_F(KitFiles, EndOfFileAndBadHandles) {
    Write("one.txt", "abc\r\n");
    int handle = OpenReadFile("one.txt", 0);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(IsEndOfFile(handle), 0);
    char buffer[1023];
    EXPECT_EQ(ReadTextLine(buffer, 1023, handle), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(IsEndOfFile(handle), 1);
    EXPECT_EQ(ReadTextLine(buffer, 1023, handle), -1);   // nothing more to read
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ReleaseHandle(handle), 0);

    // A released handle, 0, -1 and handles of other kinds are no files.
    for (int bad : {handle, 0, -1, 1, 12345}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(IsEndOfFile(bad), -1);
        EXPECT_EQ(ReadTextLine(buffer, 1023, bad), -1);
        EXPECT_EQ(ReleaseHandle(bad), -1);
    }
}

TEST_F(KitFiles, OpenUsesBackslashesAsFoldersAndKeepsCase) {
    Write("sub/Map.txt", "x\r\n");
    int handle = OpenReadFile("sub\\Map.txt", 0);
    EXPECT_NE(handle, 0);
    ReleaseHandle(handle);
    EXPECT_EQ(OpenReadFile("sub\\map.txt", 0), 0);   // names are case-sensitive
    EXPECT_EQ(OpenReadFile("missing.txt", 0), 0);
    std::ifstream log("Log.txt");
    std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("missing.txt"), std::string::npos) << text;
}

TEST_F(KitFiles, HandlesStayApartWhileOpen) {
    Write("a.txt", "first\r\n");
    Write("b.txt", "second\r\n");
    int a = OpenReadFile("a.txt", 0);
    int b = OpenReadFile("b.txt", 0);
    ASSERT_NE(a, b);
    char buffer[1023];
    ReadTextLine(buffer, 1023, b);
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(IsEndOfFile(a), 0);
    ReadTextLine(buffer, 1023, a);
    EXPECT_STREQ(buffer, "first");
    ReleaseHandle(a);
    ReleaseHandle(b);
}

std::string LogText() {
    std::ifstream log("Log.txt");
    return std::string((std::istreambuf_iterator<char>(log)), {});
}

int LogLines() {
    const std::string text = LogText();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A FIFO used to hold the open for ever, waiting for a writer; a device was
// read as if it were a map. Each now reads as a missing file, at once.
TEST_F(KitFiles, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    ASSERT_EQ(mkfifo("fifo.txt", 0644), 0);
    fs::create_directory("folder.txt");
    fs::create_symlink("/dev/null", "device.txt");
    Write("target.txt", "ok\r\n");
    fs::create_symlink("target.txt", "link.txt");
    struct Case {
        const char* name;
        const char* path;
        bool opens;
    } cases[] = {
        {"a FIFO", "fifo.txt", false},
        {"a folder", "folder.txt", false},
        {"a device", "device.txt", false},
        {"a link to a regular file", "link.txt", true},
    };
    alarm(20);   // a blocked open ends the test instead of hanging it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int handle = OpenReadFile(c.path, 0);
        EXPECT_EQ(handle != 0, c.opens);
        if (handle) ReleaseHandle(handle);
        if (!c.opens) {
            EXPECT_NE(LogText().find(std::string(c.path) + "): not a regular file"), std::string::npos)
                << LogText();
        }
    }
    alarm(0);
}

// The title and the stage list open their map every frame: a missing map
// must not write a line a frame. A new cause, or a failure after the file
// was read again, is news.
TEST_F(KitFiles, ARepeatedFailureIsLoggedOncePerFileAndCause) {
    auto openMany = [](const char* path) {
        for (int i = 0; i < 100; ++i) {
            int handle = OpenReadFile(path, 0);
            if (handle) ReleaseHandle(handle);
        }
    };
    openMany("map.txt");
    EXPECT_EQ(LogLines(), 1) << LogText();
    openMany("other.txt");
    EXPECT_EQ(LogLines(), 2) << LogText();
    fs::create_directory("map.txt");
    openMany("map.txt");
    EXPECT_EQ(LogLines(), 3) << LogText();
    fs::remove("map.txt");
    Write("map.txt", "x\r\n");
    openMany("map.txt");
    EXPECT_EQ(LogLines(), 3) << LogText();
    fs::remove("map.txt");
    openMany("map.txt");
    EXPECT_EQ(LogLines(), 4) << LogText();
    openMany("other.txt");
    EXPECT_EQ(LogLines(), 4) << LogText();
}

// Reads may come from memory, but never stale ones: a file rewritten in
// place with the same size and the same modification time, replaced, or
// swapped for a FIFO is seen as it is now.
TEST_F(KitFiles, AChangedFileIsReadAgain) {
    auto firstLine = [](const char* path) {
        int handle = OpenReadFile(path, 0);
        if (!handle) return std::string("<no file>");
        char buffer[1023];
        ReadTextLine(buffer, 1023, handle);
        ReleaseHandle(handle);
        return std::string(buffer);
    };
    Write("map.txt", "aaaa\r\n");
    const auto written = fs::last_write_time("map.txt");
    EXPECT_EQ(firstLine("map.txt"), "aaaa");
    EXPECT_EQ(firstLine("map.txt"), "aaaa");
    Write("map.txt", "bbbb\r\n");
    fs::last_write_time("map.txt", written);
    EXPECT_EQ(firstLine("map.txt"), "bbbb");
    Write("new.txt", "cccc\r\n");
    fs::rename("new.txt", "map.txt");
    EXPECT_EQ(firstLine("map.txt"), "cccc");
    fs::remove("map.txt");
    ASSERT_EQ(mkfifo("map.txt", 0644), 0);
    alarm(20);
    EXPECT_EQ(firstLine("map.txt"), "<no file>");
    alarm(0);
}

// With no writable Log.txt (a read-only working folder, or a folder of that
// name, which stops root too) every line goes to stderr, and start-up says
// so there.
TEST_F(KitFiles, WithoutAWritableLogTheLinesGoToStderr) {
    struct Case {
        const char* name;
        bool folderNamedLog;
    } cases[] = {{"Log.txt is a folder", true}, {"the working folder is read-only", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitResetForTests();
        if (c.folderNamedLog) {
            fs::create_directory("Log.txt");
        } else {
            fs::remove_all("Log.txt");
            ASSERT_EQ(chmod(".", 0555), 0);
            if (access(".", W_OK) == 0) {
                chmod(".", 0755);
                std::printf("skipped: running with rights that ignore a read-only folder\n");
                continue;
            }
        }
        testing::internal::CaptureStderr();
        KitSetHeadless(true);
        ASSERT_EQ(StartKit(), 0);
        EXPECT_EQ(OpenReadFile("mapdata\\stage09.txt", 0), 0);
        KitLog("save: cannot write save/SAVE.dat: Read-only file system");
        ShutdownKit();
        const std::string errors = testing::internal::GetCapturedStderr();
        chmod(".", 0755);
        EXPECT_NE(errors.find("Log.txt"), std::string::npos) << errors;
        EXPECT_NE(errors.find("stage09.txt"), std::string::npos) << errors;
        EXPECT_NE(errors.find("SAVE.dat"), std::string::npos) << errors;
        fs::remove_all("Log.txt");
    }
}

// Log.txt that cannot take a line: a FIFO (whose open used to wait for a
// reader for ever, holding the game and its one-copy lock) or a file on a
// full disk (whose failed close went unnoticed, so the line was lost). The
// game gets through start-up all the same and the line reaches stderr. Run in
// a child, so that a hang ends the case instead of the test; the bound is
// against a hang, which lasts for ever, and leaves room for a loaded machine
// and the sanitizers.
TEST_F(KitFiles, ALogThatCannotTakeALineNeitherHoldsTheGameNorLosesTheLine) {
    struct Case {
        const char* name;
        bool fifo;   // else a full disk
    } cases[] = {{"Log.txt is a FIFO", true}, {"Log.txt is on a full disk", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitResetForTests();
        const fs::path errorsPath = dir_ / "stderr.txt";
        fs::path work = dir_;
        std::unique_ptr<qt::FullFileSystem> disk;
        if (c.fifo) {
            fs::remove("Log.txt");
            ASSERT_EQ(mkfifo("Log.txt", 0644), 0);
        } else {
            work = dir_ / "disk";
            disk = std::make_unique<qt::FullFileSystem>(work.string());
            if (!disk->Mounted()) {
                std::printf("skipped (%s): mounting a file system needs root\n", c.name);
                continue;
            }
            disk->Fill();
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FILE* errors = std::freopen(errorsPath.c_str(), "w", stderr);
            if (!errors || chdir(work.c_str()) != 0) _exit(2);
            KitSetHeadless(true);
            if (StartKit() != 0) _exit(3);
            KitLog("save: cannot write save\\SAVE.dat: a line that must not be lost");
            ShutdownKit();
            std::fflush(stderr);
            _exit(0);
        }
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_TRUE(ended) << "the game hung at start-up";
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream errorsFile(errorsPath);
        const std::string errors((std::istreambuf_iterator<char>(errorsFile)), {});
        EXPECT_NE(errors.find("a line that must not be lost"), std::string::npos) << errors;
        EXPECT_NE(errors.find("Log.txt"), std::string::npos) << errors;
        if (c.fifo) {
            EXPECT_TRUE(fs::is_fifo("Log.txt"));
        }
        fs::remove("Log.txt");
        fs::remove(errorsPath);
    }
}

}   // namespace
