// How the kit meets the files of a player's data folder: only regular files
// are opened, nothing ever waits on a FIFO or a device, and a failure that the
// game runs into every frame fills the log with one line, not one a frame.
// Only kit/*.cpp include this header.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kitimpl {

// Opens `host` for reading when it is a regular file. A FIFO, a device or a
// folder is refused before it is opened (opening a FIFO waits for a writer),
// and the open itself never blocks. nullptr with the reason in `cause`.
std::FILE* OpenRegularFile(const char* host, std::string& cause);

// The whole of a regular file; false with the reason in `cause`.
bool ReadRegularFile(const char* host, std::vector<unsigned char>& bytes, std::string& cause);

// Writes all `count` bytes, again after an interrupt; false with errno set.
bool WriteAllBytes(int fd, const unsigned char* bytes, std::size_t count);

// True when `key` (a file) did not fail for `cause` the last time it failed,
// so the failure is worth a log line; ForgetFailure after a success makes the
// next failure of that file news again.
bool FailureIsNews(const std::string& key, const std::string& cause);
void ForgetFailure(const std::string& key);
void ForgetAllFailures();

// Checks a WAV (wave) or MIDI file whole before the mixer sees it. Returns
// nullptr for a file that is sound throughout, else what is wrong. For MIDI,
// `seconds` is how long the tune plays once; `checked`, when given, receives
// the bytes that passed, so that what plays is what was checked.
const char* CheckAudioFile(const char* host, bool wave, double& seconds,
                           std::vector<unsigned char>* checked = nullptr);

// A tune shorter than this is played once instead of looped: the mixer would
// restart it over and over inside its audio thread, holding the audio lock.
constexpr double kShortestLoopSeconds = 0.25;

}   // namespace kitimpl
