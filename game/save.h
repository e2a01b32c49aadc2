// Best scores of the three timed modes and the save file that keeps them.
#pragma once

#include <cstdint>

// The bests themselves are `hiScore`, in the game's record (state.h).

void ReadSaveFile();
void RecordFinalScore(std::int32_t score);
void WriteSaveFile();
// As the game quits: one more try at a best that could not be written.
void SaveOwedBests();
void ResetSaveState();
