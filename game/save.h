// Best scores of the three timed modes and the save file that keeps them.
#pragma once

#include <cstdint>

extern std::int32_t hiScore[3];

void ReadSaveFile();
void RecordFinalScore(std::int32_t score);
void WriteSaveFile();
void ResetSaveState();
