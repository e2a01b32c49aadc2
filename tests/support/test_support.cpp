/*
 * Builds what the tests stand on: fixture map text, files read and written whole, throwaway copies
 * of the data folder, a tiny tmpfs that can be filled so writes fail, a headless game started in
 * this process, and runs of the separate replay program. MakeDataDir records each folder in a
 * static holder whose destructor deletes them, but only in the process that made them.
 * StartHeadlessGame resets the kit and the game globals, then changes the working directory before
 * starting the kit, so resources load by paths relative to the data folder. StopHeadlessGame
 * undoes that start. RunReplay returns the runner's exit code, its stdout lines and its stderr
 * file together.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "game/input.h"
#include "game/media.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/fresh_game.h"

namespace fs = std::filesystem;

namespace qt {

FixtureMap::FixtureMap() {
    // rows holds 20 strings, and each becomes 400 dots, so Set can reach any column from 0 to 399.
    for (auto& row : rows) row.assign(400, '.');
}

FixtureMap& FixtureMap::Set(int column, int row, char cell) {
    // at() throws std::out_of_range for a row outside 0..19 or a column outside 0..399, so a
    // fixture drawn past the edge fails at once.
    rows.at(row).at(column) = cell;
    return *this;
}

FixtureMap& FixtureMap::Put(int column, int row, const std::string& cells) {
    // Each character goes one column further right; a string that runs past column 399 throws at
    // its first cell outside, after the earlier cells are already set.
    for (size_t i = 0; i < cells.size(); ++i) Set(column + static_cast<int>(i), row, cells[i]);
    return *this;
}

FixtureMap& FixtureMap::Fill(int column1, int column2, int row, char cell) {
    // Both ends are included, so Fill(3, 5, r, 'x') sets columns 3, 4 and 5, and column1 greater
    // than column2 sets nothing.
    for (int c = column1; c <= column2; ++c) Set(c, row, cell);
    return *this;
}

std::string FixtureMap::Text() const {
    std::string text;
    for (const auto& row : rows) text += row + "\r\n";
    text += std::to_string(background) + "\r\n" + std::to_string(limit) + "\r\n";
    return text;
}

std::string ReadFile(const std::string& path) {
    // A missing file leaves the stream failed and the result empty; no exception is raised.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Parent folders are made first, so a nested path in a fresh folder, such as one under
    // mapdata, can be written.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
// Every data folder a test program made goes when the program ends; each is a
// copy of the whole data folder, and thousands of test runs fill a disk.
// A forked child leaves them to the parent that made them.
struct MadeFolders {
    // The pid taken at static initialisation marks the owning process; a forked child sees a
    // different pid, so its destructor removes nothing.
    pid_t owner = getpid();
    std::vector<fs::path> paths;
    ~MadeFolders() {
        if (getpid() != owner || std::getenv("QUORVANE_KEEP_TEST_DATA")) return;
        std::error_code ignored;
        // The error_code form of remove_all does not throw, which matters in a destructor that
        // runs at exit.
        for (const fs::path& path : paths) fs::remove_all(path, ignored);
    }
};
MadeFolders madeFolders;
}   // namespace

std::string MakeDataDir(const std::map<std::string, std::string>& files, bool withStages) {
    // mkdtemp needs a writable, NUL-terminated buffer ending in six X's and replaces them in
    // place, hence the copy into a vector.
    std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    fs::path dir(buffer.data());
    // The folder is recorded before any copy, so a throw further down still leaves it to be
    // removed at exit.
    madeFolders.paths.push_back(dir);
    // Only the subfolders that exist in the source are copied; missing ones stay empty.
    const fs::path source(QUORVANE_DATA_DIR);
    for (const char* sub : {"media", "sound", "music"}) {
        fs::create_directories(dir / sub);
        if (fs::exists(source / sub)) {
            fs::copy(source / sub, dir / sub, fs::copy_options::recursive);
        }
    }
    // The copied title map is dropped, so a plain folder has none unless withStages copies it
    // back; remove on a missing file just returns false.
    fs::remove(dir / "media" / "title.txt");
    fs::create_directories(dir / "mapdata");
    fs::create_directories(dir / "save");
    if (withStages) {
        if (fs::exists(source / "mapdata")) {
            fs::copy(source / "mapdata", dir / "mapdata",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        if (fs::exists(source / "media" / "title.txt")) {
            fs::copy_file(source / "media" / "title.txt", dir / "media" / "title.txt");
        }
    }
    // The caller's files are written last, so each one replaces any copied file with the same
    // relative path.
    for (const auto& [name, bytes] : files) WriteFile((dir / name).string(), bytes);
    return dir.string();
}

FullFileSystem::FullFileSystem(const std::string& path) : path_(path) {
    fs::create_directories(path);
    // Without the privilege mount fails, mounted_ stays false, and the test can check Mounted();
    // the 64 KiB size is what Fill has to use up.
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
}

FullFileSystem::~FullFileSystem() {
    // A working directory inside it must not keep it: detach it at once.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

void FullFileSystem::Fill() {
    const int fd = open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot make the filler in " + path_);
    const std::vector<char> page(4096, 'f');
    // Whole pages are written until the file system refuses, then single bytes take up the
    // remainder smaller than a page, so no byte is left free.
    while (write(fd, page.data(), page.size()) > 0) {
    }
    while (write(fd, page.data(), 1) > 0) {
    }
    close(fd);
}

void FullFileSystem::Free() { fs::remove(path_ + "/filler"); }

int StartHeadlessGame(const std::string& dataDir) {
    // Both resets come before the kit starts, so state left by an earlier test in the same process
    // does not carry into this start.
    KitResetForTests();
    ResetGameGlobals();
    if (chdir(dataDir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dataDir);
    KitSetHeadless(true);
    // A -1 from StartKit is passed straight back, and no resources are loaded.
    if (StartKit() == -1) return -1;
    SelectDrawTarget(-2);
    return LoadGameResources();
}

void StopHeadlessGame() {
    ShutdownKit();
    KitResetForTests();
}

ReplayRun RunReplay(const std::string& dataDir, const std::string& script, const std::string& extraArgs) {
    ReplayRun run;
    const std::string scriptPath = dataDir + "/input.txt";
    const std::string errPath = dataDir + "/replay.err";
    WriteFile(scriptPath, script);
    // Paths are wrapped in single quotes for the shell, while extraArgs goes in bare so it can
    // hold several options; stderr goes to a file and stdout comes through the pipe.
    const std::string command = std::string("'") + QUORVANE_REPLAY + "' --data '" + dataDir + "' --input '" +
                                scriptPath + "' " + extraArgs + " 2>'" + errPath + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string current;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) current.append(chunk, got);
    int status = pclose(pipe);
    // The exit byte is read as a signed char, so an exit code of 255 comes back as -1; a death by
    // signal gives -1000.
    run.exitCode = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
    std::istringstream lines(current);
    std::string line;
    while (std::getline(lines, line)) run.lines.push_back(line);
    run.errors = ReadFile(errPath);
    return run;
}

std::map<std::string, std::string> ParseTraceLine(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    std::string pair;
    while (in >> pair) {
        auto eq = pair.find('=');
        // Words without '=' are skipped, a repeated key keeps its last value, and only the first
        // '=' splits, so a=b=c gives a mapped to b=c.
        if (eq == std::string::npos) continue;
        fields[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return fields;
}

}   // namespace qt
