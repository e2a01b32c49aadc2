// The stage map file, the cell grids and their refresh.
#pragma once

#include <cstdint>

constexpr int kColumns = 400;
constexpr int kRows = 20;
constexpr int kCells = kColumns * kRows;   // stored column by column

inline int CellIndex(int column, int row) { return row + kRows * column; }

struct CellPoint {
    float x;
    float y;
};

struct CellObject {   // the banana peel of an 'e' cell
    std::int32_t active;
    float x;
    float y;
    std::int32_t vy;
    std::int32_t flying;
    float angle;
};

// The cells of the stage in progress.
struct StageGrid {
    unsigned char stageMap[kCells] = {};    // the live map
    unsigned char savedMap[kCells] = {};    // the map as the last checkpoint saved it
    unsigned char solidCell[kCells] = {};   // 1 where the frame's refresh found a solid cell
    CellPoint cellPos[kCells] = {};         // cell centres, from the refresh
    CellObject cellObject[kCells] = {};
};

extern StageGrid grid;

// The callers of the scan, each with its own rules.
enum class ScanVariant { Title, StageSelect, Retry, HowTo, NextStage };

int LoadStageMap(const char* path);
void ScanStageCells(ScanVariant variant);
void RefreshCellGrid();
