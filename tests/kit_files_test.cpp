// The kit's file reading: lines end only at CR LF, long lines come in pieces,
// and the end of the file is reported right after the last byte was read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"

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
    EXPECT_EQ(ReadTextLine(buffer, 1023, handle), -1);  // nothing more to read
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

}  // namespace
