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

// Interleaved stereo at 44.1 kHz, as the mixer makes it.
// Integrated loudness after BS.1770 (K-weighting, 400 ms blocks, the -70 LUFS
// and -10 LU gates), in LUFS; -1e9 for silence.
double IntegratedLoudness(const std::vector<int16_t>& stereo);
// How far the side (L - R) lies under the mid (L + R), in dB: 0 for two
// unrelated channels, very negative for mono.
double SideUnderMidDb(const std::vector<int16_t>& stereo);
// (L + R) / 2.
std::vector<int16_t> Downmix(const std::vector<int16_t>& stereo);
// Mean square of the part of a mono signal between two frequencies, over its
// whole length, in dB under full scale.
double BandLevelDb(const std::vector<int16_t>& samples, double lowHz, double highHz, int rate = 44100);

// A format-1 MIDI file cut into its track chunks, each with the name its
// track carries; Join builds a file of the header and the chosen chunks.
struct MidiChunks {
    std::string header;
    std::vector<std::string> chunks, names;
    std::string Join(const std::vector<size_t>& which) const;
};
MidiChunks SplitMidi(const std::string& bytes);

}   // namespace qt
