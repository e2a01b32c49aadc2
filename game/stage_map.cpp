#include "stage_map.h"

unsigned char stageMap[kCells];
unsigned char savedMap[kCells];
unsigned char solidCell[kCells];
CellPoint cellPos[kCells];
CellObject cellObject[kCells];
int backgroundKind = 0;

int LoadStageMap(const char*) { return -1; }  // TODO(stage rules)
void ScanStageCells(ScanVariant) {}
void RefreshCellGrid() {}

void ResetStageMapGlobals() {
    for (int i = 0; i < kCells; ++i) {
        stageMap[i] = savedMap[i] = solidCell[i] = 0;
        cellPos[i] = CellPoint{};
        cellObject[i] = CellObject{};
    }
    backgroundKind = 0;
}
