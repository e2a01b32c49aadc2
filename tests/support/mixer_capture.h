// The game's own mixer heard with no sound card: tracks and effects loaded
// and started as the game does it, at the game's levels, in a fresh data
// folder, with every sample the mixer makes kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qt {

class MixerCapture {
public:
    static constexpr long kFramesPerGameFrame = 735;   // stereo frames of sound a game frame

    // A copy of the generated data with `files` added (paths relative to it,
    // e.g. "music/part.mid"); the kit headless in it with the capture on.
    explicit MixerCapture(const std::map<std::string, std::string>& files = {});
    ~MixerCapture();
    MixerCapture(const MixerCapture&) = delete;
    MixerCapture& operator=(const MixerCapture&) = delete;

    bool Started() const { return started_; }
    // Kit paths, as the game names them ("music\\stage01.mid"); the handle or -1.
    int Music(const std::string& path);
    int Sound(const std::string& path);
    // Presents `count` frames and lets the mixer catch up with them.
    void Frames(int count);
    // Stereo frames of sound the capture holds so far.
    long Now() const;
    // Shuts the kit down; the interleaved stereo samples at 44.1 kHz. An
    // incomplete capture is an empty vector and a reason in `error`.
    std::vector<std::int16_t> Finish(std::string* error = nullptr);

private:
    std::string home_, dir_;
    bool started_ = false;
};

}   // namespace qt
