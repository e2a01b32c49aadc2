// Helpers shared by the tests: fixture maps, throwaway data folders, a
// headless game started in-process, and runs of the replay runner.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace qt {

// A 400 x 20 stage map, '.' everywhere until cells are set.
struct FixtureMap {
    std::array<std::string, 20> rows;
    int background = 0;
    int limit = 3000;

    FixtureMap();
    FixtureMap& Set(int column, int row, char cell);
    FixtureMap& Put(int column, int row, const std::string& cells);   // left to right
    FixtureMap& Fill(int column1, int column2, int row, char cell);   // inclusive
    std::string Text() const;   // the file's bytes: 20 rows, kind, limit, CR LF ends
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A fresh data folder under the system's temp folder, holding copies of the
// generated media, sounds and music, an empty save folder, and the given
// files (paths relative to the folder, e.g. "mapdata/stage01.txt").
// withStages copies the game's own stage maps too.
std::string MakeDataDir(const std::map<std::string, std::string>& files = {}, bool withStages = false);

// A small file system mounted over `path` (made when missing) for runs on a
// full disk; unmounted when the object goes. Mounting needs root, so
// Mounted() says whether this machine allowed it.
class FullFileSystem {
public:
    explicit FullFileSystem(const std::string& path);
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;
    bool Mounted() const { return mounted_; }
    void Fill();   // a filler file takes every byte left
    void Free();   // the filler goes

private:
    std::string path_;
    bool mounted_ = false;
};

// Starts the game's state for direct calls: every global back to its start
// value, the kit headless in dataDir (the working directory), the sheets
// and save file loaded. Returns LoadGameResources' result.
int StartHeadlessGame(const std::string& dataDir);
void StopHeadlessGame();

// Loads a map text as the live stage (through a file in dataDir) and scans it.
struct ReplayRun {
    int exitCode = 0;
    std::vector<std::string> lines;   // stdout lines
    std::string errors;               // stderr
};
ReplayRun RunReplay(const std::string& dataDir, const std::string& script, const std::string& extraArgs = "");

// "a=1 b=2" into {a:1, b:2}.
std::map<std::string, std::string> ParseTraceLine(const std::string& line);

}   // namespace qt
