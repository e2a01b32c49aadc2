// Tracks from the note lists under assets/music: a tempo, named phrases, and one note list per part.
#pragma once
#include <string>
#include <vector>

#include "audio.h"

namespace ag {

constexpr int kTicksPerQuarter = 480;

struct Song {
  double tempo = 120;
  int bars = 0;
  std::vector<MidiTrack> tracks;  // the first holds tempo and metre; then one per part
};

// Reads a note list and builds its tracks; every part must last exactly `bars` bars of 4/4, so the
// track loops without a gap. Throws on a bad list.
Song ComposeSong(const std::string& path);

}  // namespace ag
