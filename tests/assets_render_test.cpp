// Each track played through the mixer's MIDI player and the General MIDI
// soundfont, and each effect through the mixer, with no sound card.
#include <gtest/gtest.h>

#include <string>

#include "kit/kit_headless.h"

namespace {

TEST(MusicRender, EveryTrackSoundsThroughTheSoundfont) {
    const char* const tracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};
    for (const char* name : tracks) {
        SCOPED_TRACE(name);
        std::string path = std::string(QUORVANE_DATA_DIR) + "/music/" + name + ".mid";
        KitAudioLevel level = KitMeasureAudioFile(path.c_str(), 4.0);
        ASSERT_TRUE(level.loaded) << level.error;
        EXPECT_GE(level.frames, 4 * 44100) << "the player did not render in time";
        EXPECT_GT(level.rms, 300.0) << "silent through the soundfont " << level.error;
        RecordProperty(std::string(name) + "_rms", int(level.rms));
    }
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
        EXPECT_GT(level.peak, 8000) << "not heard through the mixer";
    }
}

}  // namespace
