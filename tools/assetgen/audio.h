// WAV and standard MIDI file writers for the asset generator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ag {

// 16-bit mono PCM at the given rate. Throws on failure.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate = 44100);

struct MidiEvent {
  uint32_t tick = 0;
  std::vector<uint8_t> bytes;  // one complete channel or meta message (meta: FF type len data)
  int order = 0;               // ties at one tick: lower first (note-offs before note-ons)
};

struct MidiTrack {
  std::vector<MidiEvent> events;
  uint32_t endTick = 0;  // end-of-track lands exactly here, so a loop restarts without a gap
};

// Format-1 file: one track per entry. Throws on failure.
void WriteMidi(const std::string& path, int ticksPerQuarter, const std::vector<MidiTrack>& tracks);

}  // namespace ag
