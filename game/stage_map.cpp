#include "stage_map.h"

#include <array>
#include <cstring>

#include "cell_kinds.h"
#include "kit/kit.h"
#include "state.h"

StageGrid grid;

namespace {

constexpr int kLineBuffer = 1024;
constexpr int kLineMax = 1023;   // what ReadTextLine may fill, its 0 included
constexpr long kNumberLimit = 100000000;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Lines 21 and 22: blanks, an optional sign, then digits; the rest of the
// line is ignored. A number beyond a hundred million is clamped there so that
// the clock can take every later addition without overflowing.
bool ScanNumber(const char* text, int* out) {
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (*text < '0' || *text > '9') return false;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > kNumberLimit) value = kNumberLimit;
    }
    *out = static_cast<int>(negative ? -value : value);
    return true;
}

// A row line: bytes up to the line's end are the cells; a 0 byte among them
// leaves its cell as it was. The buffer is cleared before every line and a
// short row is open air from its end to column 399, instead of whatever an
// earlier line left in the buffer. Returns the cells it stored.
int StoreRow(int row, const char* line, int length) {
    int stored = 0;
    for (int column = 0; column < kColumns; ++column) {
        unsigned char cell = static_cast<unsigned char>(line[column]);
        if (column >= length) {
            cell = kAirCell;
        } else if (cell == 0) {
            continue;
        }
        const int index = CellIndex(column, row);
        grid.stageMap[index] = cell;
        grid.savedMap[index] = cell;
        ++stored;
    }
    return stored;
}

// The reader reports how many bytes it stored, at most size - 1.
int LineLength(int reported) { return reported < kLineMax - 1 ? reported : kLineMax - 1; }

// The cells that block the player, by byte, from the legend.
constexpr auto kSolidInPlay = [] {
    std::array<unsigned char, 256> solid{};
    for (int b = 0; b < 256; ++b) solid[b] = IsSolid(static_cast<unsigned char>(b)) ? 1 : 0;
    return solid;
}();

struct ScanRules {
    bool findsStart;
    bool setsPrevious;
    bool setsCamera;
    bool removesBonus[kGameModes];        // time bonuses, by game mode
    bool removesCheckpoint[kGameModes];   // checkpoints, by game mode
};

ScanRules RulesOf(ScanVariant variant) {
    switch (variant) {
    case ScanVariant::Title:
        return {true, false, false, {false, false, false, false}, {false, false, false, false}};
    case ScanVariant::StageSelect:
        return {true, true, true, {false, false, true, true}, {false, false, false, false}};
    case ScanVariant::Retry:
        return {true, false, true, {false, false, true, false}, {false, false, true, false}};
    case ScanVariant::HowTo:
        return {false, false, false, {false, false, true, false}, {false, false, true, false}};
    case ScanVariant::NextStage:
        return {true, false, true, {false, false, true, true}, {false, false, true, false}};
    }
    return {};
}

}   // namespace

int LoadStageMap(const char* path) {
    const int handle = OpenReadFile(path, 0);
    if (handle == 0) {
        KitLogForget(path);   // the kit says why; a later empty file is news again
        return -1;
    }
    char line[kLineBuffer];
    int n = 0;
    int stored = 0;
    while (IsEndOfFile(handle) == 0) {
        std::memset(line, 0, sizeof line);
        const int reported = ReadTextLine(line, kLineMax, handle);
        if (reported < 0) break;   // a reader that cannot go on would loop for ever
        line[kLineBuffer - 1] = 0;
        if (n < kRows) {
            stored += StoreRow(n, line, LineLength(reported));
        } else if (n == kRows) {
            ScanNumber(line, &stage.backgroundKind);
        } else if (n == kRows + 1) {
            ScanNumber(line, &stage.timeLeft);
        }
        if (n <= kRows + 1) ++n;   // later lines are read and ignored
    }
    ReleaseHandle(handle);
    // A map that gives no cell leaves the grids as the last map left them, so
    // the stage would be played on that one without a word: say it, once for
    // as long as the file stays so (the title reads its map every frame).
    if (stored == 0) {
        KitLogOnce(path, "LoadStageMap: \"%s\" %s; the grids stay as the last map left them", path,
                   n == 0 ? "is empty" : "holds no cells");
    } else {
        KitLogForget(path);
    }
    return 1;
}

void ScanStageCells(ScanVariant variant) {
    const ScanRules rules = RulesOf(variant);
    const bool modeKnown = game.gameMode >= 0 && game.gameMode < kGameModes;
    const bool removesBonus = modeKnown && rules.removesBonus[game.gameMode];
    const bool removesCheckpoint = modeKnown && rules.removesCheckpoint[game.gameMode];
    // Walked in memory order; with several start cells the last one in row
    // order (the lowest row, in it the rightmost) is the one that counts.
    int startIndex = -1;
    for (int index = 0; index < kCells; ++index) {
        grid.cellObject[index].active = 0;
        const unsigned char cell = grid.stageMap[index];
        if (cell == kStartCell && (startIndex < 0 || index % kRows > startIndex % kRows ||
                                   (index % kRows == startIndex % kRows && index > startIndex))) {
            startIndex = index;
        }
        const CellRule rule = RuleOf(cell);
        if ((rule == CellRule::TimeBonus && removesBonus) ||
            (rule == CellRule::Checkpoint && removesCheckpoint)) {
            grid.stageMap[index] = kAirCell;
        }
    }
    if (startIndex < 0 || !rules.findsStart) return;
    const int column = startIndex / kRows;
    const int row = startIndex % kRows;
    stage.playerX = stage.respawnX = static_cast<float>(32 * column);
    stage.playerY = stage.respawnY = static_cast<float>(32 * row);
    if (rules.setsPrevious) {
        stage.prevPlayerX = stage.playerX;
        stage.prevPlayerY = stage.playerY;
    }
    if (rules.setsCamera) stage.cameraX = static_cast<float>(32 * column - 256);
}

constexpr auto kRowY = [] {
    std::array<float, kRows> y{};
    for (int row = 0; row < kRows; ++row) y[row] = static_cast<float>(32 * row);
    return y;
}();

void RefreshCellGrid() {
    for (int column = 0; column < kColumns; ++column) {
        const float x = static_cast<float>(32 * column);
        const int first = CellIndex(column, 0);
        for (int row = 0; row < kRows; ++row) {
            const unsigned char cell = grid.stageMap[first + row];
            grid.solidCell[first + row] = kSolidInPlay[cell];
            // A half step's centre lies half a cell lower.
            const float drop = LookOf(cell) == CellLook::HalfStep ? 16.0f : 0.0f;
            grid.cellPos[first + row] = CellPoint{x, kRowY[row] + drop};
        }
    }
}
