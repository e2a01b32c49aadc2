// A fresh game for the tests, the benchmarks and the fuzzers: the records
// back to their program-start values, as the game itself never needs.
#pragma once

#include <type_traits>

#include "game/records.h"
#include "game/save.h"

// Every record but those of the types `Kept` back to its program-start value.
template <typename... Kept>
void ResetRecords() {
    ForEachRecord([](auto& record) {
        using Record = std::remove_reference_t<decltype(record)>;
        if constexpr (!(std::is_same_v<Record, Kept> || ...)) record = Record{};
    });
}

// The game as at program start: every record, and the save file's state.
inline void ResetGameGlobals() {
    ResetRecords();
    ResetSaveState();
}
