// Sound effects from the recipes under assets/sound: oscillators, noise, envelopes, sweeps, filters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ag {

constexpr int kSampleRate = 44100;

// Renders one recipe file to 16-bit mono samples with short fades, levelled by its loudest 50 ms and
// never peaking above about -1 dBFS. Throws on a bad recipe.
std::vector<int16_t> SynthesizeRecipe(const std::string& path);

}  // namespace ag
