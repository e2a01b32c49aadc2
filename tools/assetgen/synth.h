// Sound effects from the recipes under assets/sound: oscillators, noise, envelopes, sweeps, filters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ag {

constexpr int kSampleRate = 44100;

// Renders one recipe file to 16-bit mono samples with short fades and no offset, levelled by its loudest
// 50 ms less the recipe's own trim ("gain -3"), with a peak ceiling below full scale. Throws on a bad recipe.
std::vector<int16_t> SynthesizeRecipe(const std::string& path);

}  // namespace ag
