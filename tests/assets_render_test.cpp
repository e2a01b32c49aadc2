// Each track played through the mixer's MIDI player and the General MIDI
// soundfont, and each effect through the mixer, with no sound card.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/kit_headless.h"

namespace {

TEST(MusicRender, EveryTrackSoundsThroughTheSoundfontAtOneLevel) {
    const char* const tracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};
    double quietest = 1e9, loudest = 0;
    for (const char* name : tracks) {
        SCOPED_TRACE(name);
        std::string path = std::string(QUORVANE_DATA_DIR) + "/music/" + name + ".mid";
        KitAudioLevel level = KitMeasureAudioFile(path.c_str(), 8.0);
        ASSERT_TRUE(level.loaded) << level.error;
        EXPECT_GE(level.frames, 8 * 44100) << "the player did not render in time";
        EXPECT_GT(level.rms, 300.0) << "silent through the soundfont " << level.error;
        // Full scale is 32767: a track that gets near it is clipping in the mixer.
        EXPECT_LT(level.peak, 32000) << "clips through the soundfont";
        quietest = std::min(quietest, level.rms);
        loudest = std::max(loudest, level.rms);
        RecordProperty(std::string(name) + "_rms", int(level.rms));
        RecordProperty(std::string(name) + "_peak", level.peak);
    }
    // Going from the title to a stage or between stages should not jump in loudness.
    EXPECT_LE(loudest, 2 * quietest) << "quietest RMS " << quietest << ", loudest " << loudest;
}

TEST(MusicRender, EveryEffectLoadsAndPlaysThroughTheMixer) {
    const char* const sounds[] = {"enter", "corsor", "cancel", "shot", "countdown", "out",
                                  "coin",  "hole",   "goal",   "BANANA", "attack", "dash",
                                  "start", "jump",   "01",     "02",   "03",        "04",
                                  "05",    "06",     "07",     "08"};
    for (const char* name : sounds) {
        SCOPED_TRACE(name);
        std::string path = std::string(QUORVANE_DATA_DIR) + "/sound/" + name + ".wav";
        KitAudioLevel level = KitMeasureAudioFile(path.c_str(), 0.0);
        ASSERT_TRUE(level.loaded) << level.error;
        // The stage 6 ambience is meant to sit well under the rest, hence the low floor.
        EXPECT_GT(level.peak, 2000) << "not heard through the mixer";
    }
}

}  // namespace
