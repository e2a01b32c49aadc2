// Every map under tests/fixtures/rules (the fuzzer's seeds and any input that
// once crashed it) played through the stage rules as the fuzzer plays them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/cell_kinds.h"
#include "tests/fuzz/rules_harness.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Collects the regular files directly inside the rules fixture folder of the source tree and skips
// subfolders. The order is whatever directory_iterator yields, so neither test may rely on it.
std::vector<std::string> FixtureFiles() {
    std::vector<std::string> files;
    const fs::path dir = fs::path(QUORVANE_SOURCE_DIR) / "tests" / "fixtures" / "rules";
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    return files;
}

// One headless game serves every fixture. After each file is played, the player state, warp phase
// and cell column and row must lie in their ranges, the position must be finite and the time left
// must not drop below -100000000. Each failure names its file.
TEST(RulesFixturesTest, EveryFixturePlaysThroughTheRules) {
    const std::vector<std::string> files = FixtureFiles();
    // An empty or misplaced folder would otherwise pass with nothing checked.
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(qt::StartHeadlessGame(qt::MakeDataDir()), 1);
    for (const std::string& file : files) {
        const std::string bytes = qt::ReadFile(file);
        rulesfuzz::RunInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_GE(Player.state, kPlayerGround) << file;
        EXPECT_LE(Player.state, kPlayerOut) << file;
        EXPECT_TRUE(std::isfinite(stage.playerX) && std::isfinite(stage.playerY)) << file;
        EXPECT_GE(stage.warpPhase, kWarpNone) << file;
        EXPECT_LE(stage.warpPhase, kWarpLeaving) << file;
        EXPECT_GE(stage.cellColumn, 0) << file;
        EXPECT_LT(stage.cellColumn, kColumns) << file;
        EXPECT_GE(stage.cellRow, 0) << file;
        EXPECT_LT(stage.cellRow, kRows) << file;
        EXPECT_GE(stage.timeLeft, -100000000) << file;
    }
    qt::StopHeadlessGame();
}

// The busy fixture is also the benchmark's map: it must be a real stage.
TEST(RulesFixturesTest, TheBusyMapHoldsEveryKindOfCell) {
    ASSERT_EQ(qt::StartHeadlessGame(qt::MakeDataDir()), 1);
    const std::string bytes =
        qt::ReadFile(std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/rules/busy.txt");
    // LoadStageMap takes a game-relative path with a backslash, so the fixture is first copied
    // into mapdata under the data dir.
    qt::WriteFile("mapdata/busy.txt", bytes);
    ASSERT_EQ(LoadStageMap("mapdata\\busy.txt"), 1);
    RefreshCellGrid();
    int solid = 0;
    // The refresh writes 1 or 0 into each flag, so the sum is the number of solid cells.
    for (unsigned char flag : grid.solidCell) solid += flag;
    EXPECT_GE(solid, 300);
    // Every legend kind other than air must occur at least once in the live map. A miss prints the
    // missing cell.
    for (const CellKind& kind : kCellKinds) {
        if (kind.cell == kAirCell) continue;
        bool found = false;
        for (unsigned char cell : grid.stageMap) {
            found |= cell == static_cast<unsigned char>(kind.cell);
        }
        EXPECT_TRUE(found) << kind.cell;
    }
    qt::StopHeadlessGame();
}

}   // namespace
