// Listening by measurement, for the asset tests: what an effect's spectrum
// holds, how far two effects lie apart, and offsets a speaker cannot play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qt {

// 16-bit mono PCM from a WAV file's bytes; empty if it is anything else.
std::vector<int16_t> ReadMonoWav(const std::string& bytes, int* rate = nullptr);

// Power per frequency bin of the whole signal (one transform over all of it,
// zero-padded), bin i at i * rate / (2 * (size - 1)) Hz. A Hann window
// keeps a steady tone's energy close to its own bins.
std::vector<double> PowerSpectrum(const std::vector<int16_t>& samples, bool hann = false);

// Energy in sixth-of-an-octave bands from 40 Hz to 16 kHz, as amplitudes.
std::vector<double> BandAmplitudes(const std::vector<int16_t>& samples, int rate = 44100);

std::vector<double> Spectrogram(const std::vector<int16_t>& samples, double exponent = 1, int rate = 44100);

// 0 for the same spectral shape, 1 for nothing in common: one minus the
// cosine similarity of the two band amplitude vectors.
double SpectralDistance(const std::vector<double>& bandsA, const std::vector<double>& bandsB);

// Share of the signal's energy at or above `hz` (0..1).
double EnergyShareAbove(const std::vector<int16_t>& samples, double hz, int rate = 44100);

// The mean sample over the whole effect, as a share of its peak; and the
// largest mean of any 100 ms stretch, as a share of the peak (a held offset
// shows there even when a later stretch cancels it).
double WholeMeanShare(const std::vector<int16_t>& samples);
double WorstWindowMeanShare(const std::vector<int16_t>& samples, int rate = 44100);

}  // namespace qt
