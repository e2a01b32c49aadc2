// The stage map file, the scan after a load and the refresh of the grid.
#include <filesystem>
#include <string>
#include <vector>

#include "game/cell_kinds.h"
#include "tests/rules_support.h"

namespace {

using rules::RulesTest;

// Joins the rows, each followed by end, which is CR LF unless given. For example, {"ab", "c"}
// becomes "ab\r\nc\r\n".
std::string Rows(const std::vector<std::string>& rows, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& row : rows) text += row + end;
    return text;
}

// Twenty rows of 400 copies of cell fill every row and column, with no kind or limit line after
// them.
std::vector<std::string> FullRows(char cell) { return std::vector<std::string>(20, std::string(400, cell)); }

class MapFileTest : public RulesTest {
protected:
    // Every cell 'H' in both layers, kind 4 and limit 777 before the load under test.
    void FillBefore() { ASSERT_EQ(LoadBytes(Rows(FullRows('H')) + "4\r\n777\r\n", "before.txt"), 1); }
    // Reads the saved layer rather than the live one, cast to char so that tests compare it with
    // character literals.
    static char Saved(int column, int row) {
        return static_cast<char>(grid.savedMap[CellIndex(column, row)]);
    }
};

// The stage map is stored column by column, as column*20+row. So index 7999 = 399*20+19 is the
// bottom right corner, and index 19 is column 0, row 19.
TEST_F(MapFileTest, ReadsRowsKindAndLimit) {
    qt::FixtureMap map;
    map.Set(0, 0, 'A').Set(399, 0, 'Z').Set(0, 19, 'H').Set(399, 19, 'e');
    map.background = 3;
    map.limit = 5400;
    ASSERT_EQ(LoadBytes(map.Text()), 1);
    EXPECT_EQ(Cell(0, 0), 'A');
    EXPECT_EQ(Cell(399, 0), 'Z');
    EXPECT_EQ(Cell(0, 19), 'H');
    EXPECT_EQ(Cell(399, 19), 'e');
    EXPECT_EQ(grid.stageMap[CellIndex(399, 19)], 'e');
    EXPECT_EQ(grid.stageMap[7999], 'e');   // column by column: the last cell is the bottom right
    EXPECT_EQ(grid.stageMap[19], 'H');
    EXPECT_EQ(Saved(399, 0), 'Z');
    EXPECT_EQ(stage.backgroundKind, 3);
    EXPECT_EQ(stage.timeLeft, 5400);
}

// Row 0 is 700 bytes long. Only bytes 0 to 399 land in the row, and the 300 'K' bytes after them
// do not spill into row 1, which stays '.'.
TEST_F(MapFileTest, LongRowsKeepTheirFirst400Bytes) {
    FillBefore();
    std::vector<std::string> rows = FullRows('.');
    rows[0] = std::string(399, 'I') + "J" + std::string(300, 'K');
    ASSERT_EQ(LoadBytes(Rows(rows) + "1\r\n60\r\n"), 1);
    EXPECT_EQ(Cell(398, 0), 'I');
    EXPECT_EQ(Cell(399, 0), 'J');
    EXPECT_EQ(Cell(0, 1), '.');
    EXPECT_EQ(stage.backgroundKind, 1);
    EXPECT_EQ(stage.timeLeft, 60);
}

// A short row is open air from its end on, in both layers, whatever was there
// before and whatever an earlier, longer line held at those positions.
TEST_F(MapFileTest, ShortRowsAreOpenAirFromTheirEnd) {
    FillBefore();
    std::vector<std::string> rows = FullRows('M');
    rows[1] = "ab";
    rows[2] = "";
    // Row 2 is empty and row 1 holds two bytes, over a grid that was all 'H' before.
    ASSERT_EQ(LoadBytes(Rows(rows) + "0\r\n100\r\n"), 1);
    EXPECT_EQ(Cell(0, 1), 'a');
    EXPECT_EQ(Cell(1, 1), 'b');
    for (int column : {2, 3, 200, 399}) {
        EXPECT_EQ(Cell(column, 1), '.') << column;
        EXPECT_EQ(Saved(column, 1), '.') << column;
    }
    for (int column : {0, 399}) EXPECT_EQ(Cell(column, 2), '.') << column;
    EXPECT_EQ(Cell(399, 3), 'M');
}

// A zero byte writes nothing, so the earlier 'H' survives in both layers, also as the last byte of
// a row. The bytes beside it are still written.
TEST_F(MapFileTest, AByteZeroInsideARowLeavesItsCell) {
    FillBefore();
    std::vector<std::string> rows = FullRows('.');
    rows[2][10] = '\0';
    rows[2][399] = '\0';
    ASSERT_EQ(LoadBytes(Rows(rows) + "0\r\n100\r\n"), 1);
    EXPECT_EQ(Cell(10, 2), 'H');
    EXPECT_EQ(Saved(10, 2), 'H');
    EXPECT_EQ(Cell(399, 2), 'H');
    EXPECT_EQ(Cell(9, 2), '.');
    EXPECT_EQ(Cell(11, 2), '.');
}

// Only CR LF ends a line: LF-only maps come in 1022-byte pieces.
TEST_F(MapFileTest, LfOnlyEndsAreNotLineEnds) {
    FillBefore();
    std::vector<std::string> rows;
    for (int r = 0; r < 20; ++r) rows.push_back(std::string(400, static_cast<char>('a' + r)));
    ASSERT_EQ(LoadBytes(Rows(rows, "\n") + "2\n90\n"), 1);
    EXPECT_EQ(Cell(0, 0), 'a');
    EXPECT_EQ(Cell(399, 0), 'a');
    // The second piece starts at byte 1022: 180 bytes of the third row, then an LF.
    EXPECT_EQ(Cell(0, 1), 'c');
    EXPECT_EQ(Cell(180, 1), '\n');
    EXPECT_EQ(Cell(181, 1), 'd');
    // About 8 pieces in all: the rest of the rows, the kind and the limit stay.
    EXPECT_EQ(Cell(5, 19), 'H');
    EXPECT_EQ(stage.backgroundKind, 4);
    EXPECT_EQ(stage.timeLeft, 777);
}

struct NumberCase {
    const char* kindLine;
    const char* limitLine;   // nullptr: the file ends before line 22
    int kind;
    int limit;
};

class NumberLineTest : public MapFileTest, public ::testing::WithParamInterface<NumberCase> {};

// The 20 blank rows come first, then whichever of the two number lines the case gives. The
// FillBefore values, kind 4 and limit 777, show what a line without a number leaves in place.
TEST_P(NumberLineTest, LinesTwentyOneAndTwentyTwo) {
    FillBefore();
    const NumberCase& c = GetParam();
    std::string text = Rows(FullRows('.'));
    if (c.kindLine != nullptr) text += std::string(c.kindLine) + "\r\n";
    if (c.limitLine != nullptr) text += std::string(c.limitLine) + "\r\n";
    ASSERT_EQ(LoadBytes(text), 1);
    EXPECT_EQ(stage.backgroundKind, c.kind);
    EXPECT_EQ(stage.timeLeft, c.limit);
}

// Leading blanks are skipped, and text after the digits is ignored. A single sign is accepted. A
// line with no digit right after an optional sign, such as "x3", "- 3", "+" or an empty line,
// keeps the old value. Both numbers are held within plus or minus 100000000, so "100000001" reads
// as 100000000 and "-99999999999" as -100000000, while the bounds themselves pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberLineTest,
    ::testing::Values(NumberCase{"3", "1200", 3, 1200}, NumberCase{"   3 trees", "\t 600 frames", 3, 600},
                      NumberCase{"+2", "-60", 2, -60}, NumberCase{"x3", "", 4, 777},      // no number: kept
                      NumberCase{"- 3", "+", 4, 777}, NumberCase{"5", nullptr, 5, 777},   // no line 22
                      NumberCase{nullptr, nullptr, 4, 777},                               // neither line
                      NumberCase{"1", "99999999999999999999", 1, 100000000},
                      NumberCase{"-99999999999", "100000001", -100000000, 100000000},
                      NumberCase{"0", "100000000", 0, 100000000},
                      NumberCase{"0", "-100000000", 0, -100000000}));

// A third number line and a full row after the limit change nothing: they do not wrap back onto
// row 0.
TEST_F(MapFileTest, LinesAfterTheLimitAreIgnored) {
    FillBefore();
    std::string text = Rows(FullRows('.')) + "1\r\n200\r\n7\r\n" + std::string(400, 'H') + "\r\n";
    ASSERT_EQ(LoadBytes(text), 1);
    EXPECT_EQ(stage.backgroundKind, 1);
    EXPECT_EQ(stage.timeLeft, 200);
    EXPECT_EQ(Cell(0, 0), '.');
}

// The final "345" has no CR LF and is still read as the limit at the end of the file.
TEST_F(MapFileTest, TheLastLineNeedsNoLineEnd) {
    FillBefore();
    ASSERT_EQ(LoadBytes(Rows(FullRows('.')) + "2\r\n345"), 1);
    EXPECT_EQ(stage.timeLeft, 345);
}

TEST_F(MapFileTest, AFileWithFewerRowsLeavesTheOthers) {
    FillBefore();
    ASSERT_EQ(LoadBytes(Rows({std::string(400, 'c'), std::string(400, 'd')})), 1);
    EXPECT_EQ(Cell(0, 1), 'd');
    EXPECT_EQ(Cell(0, 2), 'H');
    EXPECT_EQ(stage.timeLeft, 777);
}

// A missing file returns -1 and an empty one returns 1. Neither touches either layer, the kind or
// the limit.
TEST_F(MapFileTest, MissingAndEmptyFilesChangeNothing) {
    FillBefore();
    EXPECT_EQ(LoadStageMap("mapdata\\nothing-here.txt"), -1);
    EXPECT_EQ(LoadBytes(""), 1);
    EXPECT_EQ(Cell(17, 17), 'H');
    EXPECT_EQ(Saved(17, 17), 'H');
    EXPECT_EQ(stage.backgroundKind, 4);
    EXPECT_EQ(stage.timeLeft, 777);
}

// A map that gives no cell leaves the grids as they were, which would play
// the stage on the last map read without a word: it is logged, once for as
// long as the file stays so, though the title reads it every frame; read
// well and broken again, it is news again.
TEST_F(MapFileTest, AMapThatGivesNoCellIsLoggedOncePerFileAndCause) {
    struct Case {
        const char* name;
        const char* folder;
        const char* file;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"an empty stage map", "mapdata", "stage01.txt", "", "is empty"},
        {"a title map of zero bytes", "media", "title.txt",
         Rows(std::vector<std::string>(20, std::string(400, '\0'))), "holds no cells"},
    };
    // Each case runs the same sequence: many failed reads logged once, a good read in between,
    // then the broken file again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.folder) + "\\" + c.file;
        // The host path uses '/' under the data dir, while the loader and the log use the
        // game-style path with a backslash.
        const std::string host = dataDir() + "/" + c.folder + "/" + c.file;
        const std::string logPath = dataDir() + "/Log.txt";
        // Counts how often the game path occurs in Log.txt, which stands for the number of entries
        // about this file.
        const auto lines = [&] {
            const std::string log = qt::ReadFile(logPath);
            int count = 0;
            for (auto at = log.find(path); at != std::string::npos; at = log.find(path, at + 1)) ++count;
            return count;
        };
        FillBefore();
        qt::WriteFile(host, c.bytes);
        // Sixty loads stand for sixty title frames. Each returns 1 although no cell was read, and
        // the 'H' map from before stays.
        for (int frame = 0; frame < 60; ++frame) EXPECT_EQ(LoadStageMap(path.c_str()), 1);
        EXPECT_EQ(Cell(17, 17), 'H');
        EXPECT_EQ(Saved(17, 17), 'H');
        EXPECT_EQ(stage.timeLeft, 777);
        EXPECT_EQ(lines(), 1) << qt::ReadFile(logPath);
        EXPECT_NE(qt::ReadFile(logPath).find(c.cause), std::string::npos) << qt::ReadFile(logPath);
        // A full, good map read in between clears the once-only note. The same broken bytes
        // written again are therefore logged a second time, making two.
        qt::WriteFile(host, Rows(FullRows('c')));
        EXPECT_EQ(LoadStageMap(path.c_str()), 1);
        qt::WriteFile(host, c.bytes);
        EXPECT_EQ(LoadStageMap(path.c_str()), 1);
        EXPECT_EQ(lines(), 2) << qt::ReadFile(logPath);
        // Removed so that the next case and later tests do not find the file.
        std::filesystem::remove(host);
    }
}

// Bytes above 127 are cells like any other and stay unsigned.
TEST_F(MapFileTest, HighBytesAreStoredAsTheyAre) {
    std::vector<std::string> rows = FullRows('.');
    rows[0][3] = static_cast<char>(0xB1);
    ASSERT_EQ(LoadBytes(Rows(rows)), 1);
    // The expected value is the int 177. A signed char element would read -79 here and fail the
    // comparison.
    EXPECT_EQ(grid.stageMap[CellIndex(3, 0)], 0xB1);
}

// ---- The scan after a load ----

struct ScanCase {
    // Each flag tells which effect the scan must have: the player and respawn moved to the start
    // cell, the previous position set too, cameraX set, the live 'f' cleared, the live 'd'
    // cleared.
    ScanVariant variant;
    int mode;
    bool startFound;
    bool previousSet;
    bool cameraSet;
    bool bonusRemoved;
    bool checkpointRemoved;
};

class ScanTest : public RulesTest, public ::testing::WithParamInterface<ScanCase> {};

// The start cell at column 12, row 7 gives 12*32 = 384 and 7*32 = 224, and cameraX is 384 - 256 =
// 128. cameraY keeps its -5 in every case, and the saved layer keeps both items whatever the live
// layer loses.
TEST_P(ScanTest, StartCellAndItemsByVariantAndMode) {
    const ScanCase& c = GetParam();
    qt::FixtureMap map;
    map.Set(12, 7, 'A').Set(20, 3, 'f').Set(21, 3, 'd');
    ASSERT_EQ(LoadBytes(map.Text()), 1);
    // Set after the load and before the scan, which reads the mode.
    game.gameMode = c.mode;
    // -5 marks every field, so an untouched field is told apart from one the scan wrote.
    stage.playerX = stage.playerY = stage.respawnX = stage.respawnY = stage.prevPlayerX = stage.prevPlayerY =
        -5.0f;
    stage.cameraX = stage.cameraY = -5.0f;
    ScanStageCells(c.variant);
    EXPECT_EQ(stage.playerX, c.startFound ? 384.0f : -5.0f);
    EXPECT_EQ(stage.playerY, c.startFound ? 224.0f : -5.0f);
    EXPECT_EQ(stage.respawnX, c.startFound ? 384.0f : -5.0f);
    EXPECT_EQ(stage.respawnY, c.startFound ? 224.0f : -5.0f);
    EXPECT_EQ(stage.prevPlayerX, c.previousSet ? 384.0f : -5.0f);
    EXPECT_EQ(stage.prevPlayerY, c.previousSet ? 224.0f : -5.0f);
    EXPECT_EQ(stage.cameraX, c.cameraSet ? 128.0f : -5.0f);
    EXPECT_EQ(stage.cameraY, -5.0f);
    EXPECT_EQ(Cell(20, 3), c.bonusRemoved ? '.' : 'f');
    EXPECT_EQ(Cell(21, 3), c.checkpointRemoved ? '.' : 'd');
    EXPECT_EQ(grid.savedMap[CellIndex(20, 3)], 'f');
    EXPECT_EQ(grid.savedMap[CellIndex(21, 3)], 'd');
}

constexpr ScanVariant kTitle = ScanVariant::Title;
constexpr ScanVariant kSelect = ScanVariant::StageSelect;
constexpr ScanVariant kRetry = ScanVariant::Retry;
constexpr ScanVariant kHowTo = ScanVariant::HowTo;
constexpr ScanVariant kNext = ScanVariant::NextStage;

// In this table, Normal and Hard remove nothing, and Title only moves the player and respawn.
// HowTo never moves the player. 'f' goes in Third mode for every variant but Title, and in
// FreePlay for Select and NextStage. 'd' goes only in Third mode, and then not for Title or
// Select.
INSTANTIATE_TEST_SUITE_P(Variants, ScanTest,
                         ::testing::Values(ScanCase{kTitle, kModeNormal, true, false, false, false, false},
                                           ScanCase{kTitle, kModeThird, true, false, false, false, false},
                                           ScanCase{kTitle, kModeFreePlay, true, false, false, false, false},
                                           ScanCase{kSelect, kModeNormal, true, true, true, false, false},
                                           ScanCase{kSelect, kModeHard, true, true, true, false, false},
                                           ScanCase{kSelect, kModeThird, true, true, true, true, false},
                                           ScanCase{kSelect, kModeFreePlay, true, true, true, true, false},
                                           ScanCase{kRetry, kModeNormal, true, false, true, false, false},
                                           ScanCase{kRetry, kModeThird, true, false, true, true, true},
                                           ScanCase{kRetry, kModeFreePlay, true, false, true, false, false},
                                           ScanCase{kHowTo, kModeNormal, false, false, false, false, false},
                                           ScanCase{kHowTo, kModeThird, false, false, false, true, true},
                                           ScanCase{kHowTo, kModeFreePlay, false, false, false, false, false},
                                           ScanCase{kNext, kModeHard, true, false, true, false, false},
                                           ScanCase{kNext, kModeThird, true, false, true, true, true},
                                           ScanCase{kNext, kModeFreePlay, true, false, true, true, false}));

// The scan goes row by row and left to right within a row, and each 'A' overwrites the one before.
// Row 12 is the last row holding one, and column 9 follows column 3 in it, giving 288 and 384.
TEST_F(MapFileTest, TheLastStartCellInRowOrderWins) {
    qt::FixtureMap map;
    map.Set(300, 4, 'A').Set(9, 12, 'A').Set(3, 12, 'A').Set(200, 11, 'A');
    UseMap(map, ScanVariant::Title);
    EXPECT_EQ(stage.playerX, 32.0f * 9);
    EXPECT_EQ(stage.playerY, 32.0f * 12);
}

// An empty FixtureMap has no 'A', so position, respawn and camera all keep what the test set.
TEST_F(MapFileTest, WithoutAStartCellThePlayerStaysPut) {
    stage.playerX = 77.0f;
    stage.playerY = 88.0f;
    stage.respawnX = 1.0f;
    stage.cameraX = 2.0f;
    UseMap(qt::FixtureMap(), ScanVariant::NextStage);
    EXPECT_EQ(stage.playerX, 77.0f);
    EXPECT_EQ(stage.playerY, 88.0f);
    EXPECT_EQ(stage.respawnX, 1.0f);
    EXPECT_EQ(stage.cameraX, 2.0f);
}

// After a Retry scan in Third mode, both items are gone from the live layer. The saved layer still
// holds them, so they are not copied back.
TEST_F(MapFileTest, ModeTwoItemsDoNotComeBackFromTheSavedMap) {
    qt::FixtureMap map;
    map.Set(5, 5, 'f').Set(6, 5, 'd');
    game.gameMode = kModeThird;
    UseMap(map, ScanVariant::Retry);
    EXPECT_EQ(Cell(5, 5), '.');
    EXPECT_EQ(Cell(6, 5), '.');
    EXPECT_EQ(grid.savedMap[CellIndex(5, 5)], 'f');
    EXPECT_EQ(grid.savedMap[CellIndex(6, 5)], 'd');
}

// Two cells are marked active, one of them the very last index. After a failed load and a HowTo
// scan, both are inactive.
TEST_F(MapFileTest, AnyLoadAndScanEndsEveryPeel) {
    grid.cellObject[CellIndex(4, 4)] = CellObject{1, 10.0f, 20.0f, 3, 1, 1.0f};
    grid.cellObject[CellIndex(399, 19)] = CellObject{1, 10.0f, 20.0f, 0, 0, 0.0f};
    EXPECT_EQ(LoadStageMap("mapdata\\missing.txt"), -1);
    ScanStageCells(ScanVariant::HowTo);
    EXPECT_EQ(grid.cellObject[CellIndex(4, 4)].active, 0);
    EXPECT_EQ(grid.cellObject[CellIndex(399, 19)].active, 0);
}

// ---- The refresh ----

TEST_F(MapFileTest, RefreshSetsSolidFlagsAndCentres) {
    // Every kind of the legend, and bytes it does not name, which are open.
    std::string solid;
    // These bytes are counted as open from the start. The loop then adds each legend kind to the
    // solid or open list by its flag.
    std::string open = "NOVWi";
    for (const CellKind& kind : kCellKinds) (kind.solid ? solid : open) += kind.cell;
    // Guards that the legend still marks 'H' solid and '.' open, so neither list ends up empty by
    // accident.
    ASSERT_NE(solid.find('H'), std::string::npos);
    ASSERT_NE(open.find('.'), std::string::npos);
    qt::FixtureMap map;
    int column = 0;
    // Row 5 is laid out left to right, solid kinds first and then open ones. column ends one past
    // the last of them.
    for (char cell : solid) map.Set(column++, 5, cell);
    for (char cell : open) map.Set(column++, 5, cell);
    ASSERT_EQ(LoadBytes(map.Text()), 1);
    // A zero and 0xB1 are set directly, because a zero byte in the file would leave the cell
    // unwritten. Both must come out open.
    SetCell(column, 5, 0);
    SetCell(column + 1, 5, 0xB1);
    RefreshCellGrid();
    column = 0;
    for (char cell : solid) EXPECT_EQ(grid.solidCell[CellIndex(column++, 5)], 1) << cell;
    for (char cell : open) EXPECT_EQ(grid.solidCell[CellIndex(column++, 5)], 0) << cell;
    EXPECT_EQ(grid.solidCell[CellIndex(column, 5)], 0);
    EXPECT_EQ(grid.solidCell[CellIndex(column + 1, 5)], 0);

    // half is the column holding 'a'. Its position sits 16 pixels below the row top, at 5*32+16 =
    // 176, while its right neighbour stays at 160.
    const int half = static_cast<int>(solid.size() + open.find('a'));
    EXPECT_EQ(grid.cellPos[CellIndex(half, 5)].x, 32.0f * half);
    EXPECT_EQ(grid.cellPos[CellIndex(half, 5)].y, 32.0f * 5 + 16);
    EXPECT_EQ(grid.cellPos[CellIndex(half + 1, 5)].y, 32.0f * 5);
    // Positions are column and row times 32: 399*32 = 12768 and 19*32 = 608.
    EXPECT_EQ(grid.cellPos[CellIndex(399, 19)].x, 12768.0f);
    EXPECT_EQ(grid.cellPos[CellIndex(399, 19)].y, 608.0f);

    // The refresh follows the live map only.
    SetCell(half, 5, '.');
    // Changing the live map alone leaves solidCell as it was until the next refresh.
    SetCell(0, 5, '.');
    EXPECT_EQ(grid.solidCell[CellIndex(0, 5)], 1);
    RefreshCellGrid();
    EXPECT_EQ(grid.solidCell[CellIndex(0, 5)], 0);
    EXPECT_EQ(grid.cellPos[CellIndex(half, 5)].y, 32.0f * 5);
}

}   // namespace
