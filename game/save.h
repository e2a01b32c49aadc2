// Best scores of the three timed modes and the save file that keeps them.
#pragma once

#include <cstdint>

// The bests themselves are `hiScore`, in the game's record (state.h).

void ReadSaveFile();
void RecordFinalScore(std::int32_t score);
void WriteSaveFile();
void ResetSaveState();
