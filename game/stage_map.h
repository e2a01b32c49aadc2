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

extern unsigned char stageMap[kCells];
extern unsigned char savedMap[kCells];
extern unsigned char solidCell[kCells];
extern CellPoint cellPos[kCells];
extern CellObject cellObject[kCells];
extern int backgroundKind;

// The callers of the scan, each with its own rules.
enum class ScanVariant { Title, StageSelect, Retry, HowTo, NextStage };

int LoadStageMap(const char* path);
void ScanStageCells(ScanVariant variant);
void RefreshCellGrid();
void ResetStageMapGlobals();
