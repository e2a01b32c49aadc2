/*
 * Writes mono 16-bit PCM as a WAV with a 44-byte header, and event lists as a format-1 standard
 * MIDI file. Each file is built whole in a string by small little-endian and big-endian packers,
 * then written in one go.
 */
#include "audio.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace ag {

namespace {
void Put32le(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
}
void Put16le(std::string& s, uint16_t v) {
  s += char(v & 0xff);
  s += char(v >> 8);
}
void Put32be(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xff);
}
// This is the MIDI variable-length number: 7 bits a byte, the highest group first, and every byte
// but the last has its top bit set, so 200 becomes 0x81 0x48.
void PutVarLen(std::string& s, uint32_t v) {
  uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7f;
  while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7f));
  while (n) s += char(buf[--n]);
}
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  // Checking after close catches a failed open and a failed write together.
  if (!out) throw std::runtime_error("cannot write " + path);
}
}  // namespace

void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  std::string s = "RIFF";
  uint32_t dataBytes = uint32_t(samples.size() * 2);
  // The RIFF size counts everything after this field: the 36 remaining header bytes plus the
  // sample data.
  Put32le(s, 36 + dataBytes);
  s += "WAVEfmt ";
  Put32le(s, 16);
  Put16le(s, 1);  // PCM
  Put16le(s, 1);  // mono
  Put32le(s, uint32_t(rate));
  // The byte rate and the block align of 2 follow from one channel of 2-byte samples.
  Put32le(s, uint32_t(rate) * 2);
  Put16le(s, 2);
  Put16le(s, 16);
  s += "data";
  Put32le(s, dataBytes);
  for (int16_t v : samples) Put16le(s, uint16_t(v));
  WriteFile(path, s);
}

void WriteMidi(const std::string& path, int ticksPerQuarter, const std::vector<MidiTrack>& tracks) {
  std::string s = "MThd";
  Put32be(s, 6);
  s += char(0);
  s += char(1);  // format 1
  s += char(tracks.size() >> 8);
  s += char(tracks.size() & 0xff);
  s += char(ticksPerQuarter >> 8);
  s += char(ticksPerQuarter & 0xff);
  for (const MidiTrack& t : tracks) {
    std::vector<MidiEvent> ev = t.events;
    // The stable sort orders by tick, then by order, and events equal in both keep their given
    // order.
    std::stable_sort(ev.begin(), ev.end(), [](const MidiEvent& a, const MidiEvent& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string body;
    uint32_t now = 0;
    for (const MidiEvent& e : ev) {
      // An event past endTick would need a negative delta before the end marker, so it throws
      // instead.
      if (e.tick > t.endTick) throw std::runtime_error("midi event after the end of its track in " + path);
      PutVarLen(body, e.tick - now);
      now = e.tick;
      body.append(e.bytes.begin(), e.bytes.end());
    }
    // The end-of-track meta event follows the last delta, landing exactly on endTick.
    PutVarLen(body, t.endTick - now);
    body += char(0xff);
    body += char(0x2f);
    body += char(0x00);
    s += "MTrk";
    Put32be(s, uint32_t(body.size()));
    s += body;
  }
  WriteFile(path, s);
}

}  // namespace ag
