// Cost of the kit's file reading where the game leans on it: the title reads
// its map again on every frame. With a 10 MB title map (a player's own, say)
// a frame used to cost about 16 ms, the map read from disk each time; a file
// unchanged since its last read now comes from memory.
// - BM_OpenTenMegabyteMap: OpenReadFile and ReleaseHandle of the 10 MB map.
// - BM_TitleFrameTenMegabyteMap: one title frame (rasterising off) over it.
// - BM_TitleFrameOwnMap: the same over the game's own title map.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_support.h"
#include "game/media.h"

namespace {

namespace fs = std::filesystem;

// A copy of the data folder with a 10 MB title map: the game's own 22 lines
// and then rows of cells to 10 MB. Made once and kept, so that the files are
// old enough to be trusted unchanged by their times.
fs::path BigMapFolder() {
    const fs::path dir = fs::temp_directory_path() / "quorvane-bench-files";
    const fs::path map = dir / "media" / "title.txt";
    constexpr std::uintmax_t kSize = 10u << 20;
    if (!fs::exists(map) || fs::file_size(map) < kSize) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* sub : {"media", "sound", "music", "mapdata"})
            fs::copy(fs::path(QUORVANE_DATA_DIR) / sub, dir / sub, fs::copy_options::recursive);
        std::ifstream own(fs::path(QUORVANE_DATA_DIR) / "media" / "title.txt", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(own)), {});
        const std::string row = std::string(400, 'H') + "\r\n";
        while (bytes.size() < kSize) bytes += row;
        std::ofstream(map, std::ios::binary) << bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));   // let its times settle
    }
    return dir;
}

void BM_OpenTenMegabyteMap(benchmark::State& state) {
    const fs::path dir = BigMapFolder();
    if (!StartHeadlessGame(state, dir.c_str())) return;
    for (auto _ : state) {
        const int handle = OpenReadFile("media\\title.txt", 0);
        benchmark::DoNotOptimize(handle);
        ReleaseHandle(handle);
    }
    StopHeadlessGame();
}
BENCHMARK(BM_OpenTenMegabyteMap)->Unit(benchmark::kMicrosecond);

void BM_TitleFrameTenMegabyteMap(benchmark::State& state) {
    RunTitleFrames(state, BigMapFolder().c_str(), false);
}
BENCHMARK(BM_TitleFrameTenMegabyteMap)->Unit(benchmark::kMillisecond);

void BM_TitleFrameOwnMap(benchmark::State& state) { RunTitleFrames(state, QUORVANE_DATA_DIR, false); }
BENCHMARK(BM_TitleFrameOwnMap)->Unit(benchmark::kMicrosecond);

}   // namespace

BENCHMARK_MAIN();
