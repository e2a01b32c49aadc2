// What a player can see of the maps: a crossing over a pit that needs cells
// no one can see shows its far side from the take-off edge; the title's
// backdrop keeps the rows behind the menu's words to plain ground, whatever
// the scroll.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/cell_kinds.h"
#include "tests/support/test_support.h"

namespace {

using Rows = std::array<std::string, 20>;

Rows ReadRows(const std::string& path) {
    const std::string text = qt::ReadFile(path);
    Rows rows;
    size_t at = 0;
    for (std::string& row : rows) {
        size_t end = text.find("\r\n", at);
        row = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        row.resize(400, '.');
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return rows;
}

Rows FromFixture(const qt::FixtureMap& map) {
    Rows rows;
    for (int r = 0; r < 20; ++r) rows[r] = map.rows[r];
    return rows;
}

unsigned char At(const Rows& rows, int c, int r) { return static_cast<unsigned char>(rows[r][c]); }

// A cell that shows and carries a player who lands on it.
bool Landing(const Rows& rows, int c, int r) {
    const CellKind& kind = KindOf(At(rows, c, r));
    if (kind.look == CellLook::HalfStep) return r + 1 < 20 && Landing(rows, c, r + 1);
    if (kind.look == CellLook::None) return false;
    return kind.solid || kind.rule == CellRule::OneWay || kind.rule == CellRule::Step;
}

// A cell that carries a player and shows nothing.
bool Hidden(unsigned char cell) {
    return LookOf(cell) == CellLook::None && (IsSolid(cell) || RuleOf(cell) == CellRule::Step);
}

// From the edge it jumps from, a player sees half a screen ahead at least
// (320 px; more once the camera has caught up with a run): the far side's
// first cell lies wholly within that when it is at most 9 columns on.
constexpr int kSightColumns = 9;

// Every run of columns with nothing in sight to land on that holds hidden
// cells, and whose far side is out of sight from its take-off edge.
std::vector<std::string> BlindCrossings(const Rows& rows) {
    std::vector<std::string> blind;
    auto seen = [&](int c) {
        for (int r = 0; r < 20; ++r)
            if (Landing(rows, c, r)) return true;
        return false;
    };
    for (int c = 0; c < 400;) {
        if (seen(c)) {
            ++c;
            continue;
        }
        const int first = c;
        while (c < 400 && !seen(c)) ++c;
        bool needsHidden = false;
        for (int k = first; k < c; ++k)
            for (int r = 0; r < 20; ++r) needsHidden = needsHidden || Hidden(At(rows, k, r));
        if (needsHidden && c < 400 && c - (first - 1) > kSightColumns)
            blind.push_back("columns " + std::to_string(first) + " to " + std::to_string(c - 1));
    }
    return blind;
}

TEST(StageSight, ACrossingOnHiddenCellsIsBlindWhenItsFarSideIsOutOfSight) {
    qt::FixtureMap map;
    map.Fill(0, 29, 16, 'H').Fill(50, 399, 16, 'H');
    for (int c = 32; c < 50; c += 4) map.Set(c, 15, 'b');
    EXPECT_EQ(BlindCrossings(FromFixture(map)), std::vector<std::string>{"columns 30 to 49"});
    // The same stones with every other one in sight: each hop lands where the player looks.
    map.Set(36, 15, 'M').Set(44, 15, 'M');
    EXPECT_TRUE(BlindCrossings(FromFixture(map)).empty());
    // A pit crossed without hidden cells (by a jump or a launcher) is no concern here.
    qt::FixtureMap open;
    open.Fill(0, 29, 16, 'H').Fill(50, 399, 16, 'H').Set(29, 15, '9');
    EXPECT_TRUE(BlindCrossings(FromFixture(open)).empty());
}

TEST(StageSight, EveryStageShowsTheFarSideOfItsHiddenCrossings) {
    for (int n = 1; n <= 6; ++n) {
        const std::string path = std::string(QUORVANE_DATA_DIR) + "/mapdata/stage0" + std::to_string(n) +
                                 ".txt";
        EXPECT_EQ(BlindCrossings(ReadRows(path)), std::vector<std::string>{}) << "stage " << n;
    }
}

// The menu's words (the score line at y 248 to "フリープレイ" ending near
// y 430, from the cursor at x 68) stand over the backdrop at every scroll
// position; the scroll runs the camera over x 0 to 2,560, so columns 0 to
// 99 pass behind them.
std::vector<std::string> ItemsBehindTheMenu(const Rows& rows) {
    int start = -1;
    for (int r = 0; r < 20; ++r)
        if (rows[r].find('A') != std::string::npos) start = r;
    const int cameraY = std::clamp(32 * start - 144, -300, 144);
    std::vector<std::string> found;
    for (int r = 0; r < 20; ++r) {
        const int top = 32 * r - 16 - cameraY, bottom = top + 32;
        if (bottom <= 248 || top >= 430) continue;
        for (int c = 0; c < 100; ++c)
            if (LookOf(At(rows, c, r)) != CellLook::Ground)
                found.push_back(std::string(1, rows[r][c]) + " at column " + std::to_string(c) + " row " +
                                std::to_string(r));
    }
    return found;
}

TEST(StageSight, TheTitleKeepsTheRowsBehindTheMenuToPlainGround) {
    qt::FixtureMap map;
    map.Set(6, 15, 'A').Fill(0, 399, 16, 'H');
    for (int r = 17; r < 20; ++r) map.Fill(0, 399, r, 'I');
    map.Set(40, 14, 'c');
    const auto found = ItemsBehindTheMenu(FromFixture(map));
    EXPECT_NE(std::find(found.begin(), found.end(), "c at column 40 row 14"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), ". at column 3 row 12"), found.end());

    const std::string path = std::string(QUORVANE_DATA_DIR) + "/media/title.txt";
    EXPECT_EQ(ItemsBehindTheMenu(ReadRows(path)), std::vector<std::string>{});
}

}   // namespace
