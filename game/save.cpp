#include "save.h"

std::int32_t hiScore[3];

void ReadSaveFile() {}  // TODO(scenes)
void RecordFinalScore(std::int32_t) {}
void WriteSaveFile() {}

void ResetSaveState() { hiScore[0] = hiScore[1] = hiScore[2] = 0; }
