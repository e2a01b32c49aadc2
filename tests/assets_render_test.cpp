// Each track played through the mixer's MIDI player and the General MIDI
// soundfont, and each effect through the mixer, with no sound card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit_headless.h"
#include "tests/support/sound_measure.h"
#include "tests/support/test_support.h"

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
    const char* const sounds[] = {"enter", "corsor", "cancel", "shot", "countdown", "out",  "coin", "hole",
                                  "goal",  "BANANA", "attack", "dash", "start",     "jump", "01",   "02",
                                  "03",    "04",     "05",     "06",   "07",        "08"};
    for (const char* name : sounds) {
        SCOPED_TRACE(name);
        std::string path = std::string(QUORVANE_DATA_DIR) + "/sound/" + name + ".wav";
        KitAudioLevel level = KitMeasureAudioFile(path.c_str(), 0.0);
        ASSERT_TRUE(level.loaded) << level.error;
        // The stage 6 ambience sits well under the rest, and the kit may turn effects down for headroom:
        // the floor only tells a played effect from silence.
        EXPECT_GT(level.peak, 1000) << "not heard through the mixer";
    }
}

// How loud one part sounds through the soundfont on its own, over the track's first seconds, in dB.
double PartLevel(const qt::MidiChunks& m, size_t part, const std::string& path) {
    qt::WriteFile(path, m.Join({0, part}));   // the tempo track and the part
    KitAudioLevel level = KitMeasureAudioFile(path.c_str(), 12.0);
    EXPECT_TRUE(level.loaded) << level.error;
    return 20 * std::log10(std::max(1.0, level.rms) / 32768);
}

TEST(MusicRender, TheMelodySoundsAboveItsAccompaniment) {
    const char* const tracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};
    std::string scratch =
        (std::filesystem::temp_directory_path() / ("quorvane-part-" + std::to_string(::getpid()) + ".mid"))
            .string();
    for (const char* name : tracks) {
        SCOPED_TRACE(name);
        qt::MidiChunks m =
            qt::SplitMidi(qt::ReadFile(std::string(QUORVANE_DATA_DIR) + "/music/" + name + ".mid"));
        ASSERT_GE(m.chunks.size(), 3u);
        size_t melody = 0;
        std::vector<size_t> accompaniment;   // the chords under the tune; bass and drums sit apart
        for (size_t i = 1; i < m.chunks.size(); ++i) {
            if (m.names[i] == "melody" || m.names[i] == "lead") melody = i;
            else if (m.names[i] != "bass" && m.names[i] != "drums") accompaniment.push_back(i);
        }
        ASSERT_NE(melody, 0u) << "no part named melody or lead";
        ASSERT_FALSE(accompaniment.empty());
        double tune = PartLevel(m, melody, scratch);
        for (size_t part : accompaniment) {
            double under = PartLevel(m, part, scratch);
            std::printf("%-8s %s %.1f dB over %s %.1f dB\n", name, m.names[melody].c_str(), tune,
                        m.names[part].c_str(), under);
            EXPECT_GE(tune, under + 3) << m.names[part] << " covers the tune";
        }
    }
    std::remove(scratch.c_str());
}

}   // namespace
