// The tracks and effects as the game's mixer plays them, part by part and
// side by side: a tune heard over its band, some width in every track, the
// star sound beside the music, and a boost floor's run of dash requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/support/mixer_capture.h"
#include "tests/support/sound_measure.h"
#include "tests/support/test_support.h"

namespace {

constexpr long kPerFrame = qt::MixerCapture::kFramesPerGameFrame;
const char* const kTracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};

// One pass of a track in seconds: the tempo track's end at its tempo.
double LoopSeconds(const qt::MidiChunks& m) {
    const std::string& c = m.chunks.at(0);
    const int division = uint8_t(m.header[12]) << 8 | uint8_t(m.header[13]);
    double us = 500000;
    uint32_t tick = 0;
    for (size_t p = 8; p < c.size();) {
        uint32_t delta = 0;
        uint8_t b;
        do {
            b = uint8_t(c[p++]);
            delta = delta << 7 | (b & 0x7f);
        } while (b & 0x80);
        tick += delta;
        if (uint8_t(c[p]) != 0xFF) break;   // the tempo track holds meta events alone
        const uint8_t type = uint8_t(c[p + 1]), len = uint8_t(c[p + 2]);
        if (type == 0x51) us = double(uint8_t(c[p + 3]) << 16 | uint8_t(c[p + 4]) << 8 | uint8_t(c[p + 5]));
        if (type == 0x2F) break;
        p += 3 + len;
    }
    return double(tick) / division * us / 1e6;
}

// A MIDI file through the mixer for `seconds`, from its start.
std::vector<std::int16_t> HearTune(const std::string& midi, double seconds) {
    qt::MixerCapture capture({{"music/heard.mid", midi}});
    EXPECT_TRUE(capture.Started());
    const int tune = capture.Music("music\\heard.mid");
    EXPECT_GT(tune, 0);
    StartMusic(tune, 3);
    capture.Frames(int(std::ceil(seconds * 60)));
    std::string error;
    std::vector<std::int16_t> heard = capture.Finish(&error);
    EXPECT_EQ(error, "");
    heard.resize(std::min(heard.size(), size_t(2 * std::lround(seconds * 44100))));
    return heard;
}

struct TrackHeard {
    std::vector<std::int16_t> whole, lead, rest;
};

// Each track whole, its lead alone and the rest of its band without it, each over one pass.
const std::map<std::string, TrackHeard>& Tracks() {
    static std::map<std::string, TrackHeard> heard;
    if (!heard.empty()) return heard;
    for (const char* name : kTracks) {
        qt::MidiChunks m =
            qt::SplitMidi(qt::ReadFile(std::string(QUORVANE_DATA_DIR) + "/music/" + name + ".mid"));
        EXPECT_GE(m.chunks.size(), 3u) << name;
        if (m.chunks.size() < 3) continue;
        std::vector<size_t> lead = {0}, rest = {0};
        for (size_t i = 1; i < m.chunks.size(); ++i)
            (m.names[i] == "melody" || m.names[i] == "lead" ? lead : rest).push_back(i);
        EXPECT_EQ(lead.size(), 2u) << name << ": one part named melody or lead";
        const double seconds = LoopSeconds(m);
        TrackHeard& t = heard[name];
        t.lead = HearTune(m.Join(lead), seconds);
        t.rest = HearTune(m.Join(rest), seconds);
        // The synthesiser, its reverb and chorus and the mixer's level are all linear: the parts add up.
        t.whole.resize(std::min(t.lead.size(), t.rest.size()));
        for (size_t i = 0; i < t.whole.size(); ++i)
            t.whole[i] = std::int16_t(std::clamp(int(t.lead[i]) + t.rest[i], -32768, 32767));
    }
    return heard;
}

// Rendered part by part, every tune stands over the rest of its band, stage
// 1's by a clear margin; no track is all but mono; stage 2 reaches up into
// the treble as the others do.
TEST(TrackBalance, TheTuneStandsOverItsBandAndEveryTrackHasWidth) {
    const auto& tracks = Tracks();
    ASSERT_EQ(tracks.size(), std::size(kTracks));
    std::map<std::string, double> treble;
    for (const char* name : kTracks) {
        SCOPED_TRACE(name);
        const TrackHeard& t = tracks.at(name);
        const double lead = qt::IntegratedLoudness(t.lead), rest = qt::IntegratedLoudness(t.rest);
        const double width = qt::SideUnderMidDb(t.whole);
        treble[name] = qt::EnergyShareAbove(qt::Downmix(t.whole), 2000);
        std::printf(
            "%-8s lead %.1f LUFS, rest %.1f LUFS: lead over rest %+.1f LU; side %.1f dB under mid; "
            "energy above 2 kHz %.4f\n",
            name, lead, rest, lead - rest, -width, treble[name]);
        EXPECT_GE(lead - rest, std::string(name) == "stage01" ? 3.0 : 0.0)
            << "the tune is buried in its band";
        EXPECT_GE(width, -12.0) << "next to mono";
    }
    // Stage 2's forest is a flute over a picked guitar: its treble, against the least of the other tracks'.
    double others = 1;
    for (auto& [name, share] : treble)
        if (name != "stage02") others = std::min(others, share);
    EXPECT_GE(treble["stage02"], others / 2) << "stage 2 has almost nothing above 2 kHz";
}

// The star sound, heard again and again over the music, is not the brightest
// thing in the mix: its 3-8 kHz band over its own length against the music's
// in that band.
TEST(TrackBalance, TheStarSoundIsNoBrighterThanTheMusicCanCarry) {
    double music = 0;
    for (const char* name : kTracks) {
        const std::string bytes = qt::ReadFile(std::string(QUORVANE_DATA_DIR) + "/music/" + name + ".mid");
        const double seconds = LoopSeconds(qt::SplitMidi(bytes));
        ASSERT_GT(seconds, 0) << name;
        double band = qt::BandLevelDb(qt::Downmix(HearTune(bytes, seconds)), 3000, 8000);
        std::printf("%-8s 3-8 kHz %.1f dBFS\n", name, band);
        music += std::pow(10, band / 10) / double(std::size(kTracks));
    }
    music = 10 * std::log10(music);
    qt::MixerCapture capture;
    ASSERT_TRUE(capture.Started());
    const int coin = capture.Sound("sound\\coin.wav");
    ASSERT_GT(coin, 0);
    PlaySoundHandle(coin, 1, 1);
    capture.Frames(60);
    std::vector<std::int16_t> heard = qt::Downmix(capture.Finish());
    const size_t length =
        qt::ReadMonoWav(qt::ReadFile(std::string(QUORVANE_DATA_DIR) + "/sound/coin.wav")).size();
    auto start = std::find_if(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(start, heard.end());
    std::vector<std::int16_t> star(start,
                                   start + long(std::min<size_t>(length, size_t(heard.end() - start))));
    const double band = qt::BandLevelDb(star, 3000, 8000);
    std::printf("star 3-8 kHz %.1f dBFS, the music's %.1f dBFS: %+.1f dB\n", band, music, band - music);
    EXPECT_LE(band - music, 5.0);
}

// Of interleaved stereo frames [from, to): the RMS of each 50 ms window
// starting there, a window a millisecond, in dB under full scale.
std::vector<double> WindowLevels(const std::vector<std::int16_t>& stereo, long from, long to) {
    std::vector<double> levels;
    const long window = 2205;
    for (long at = from; at + window <= to && 2 * (at + window) <= long(stereo.size()); at += 44) {
        double energy = 0;
        for (long i = 2 * at; i < 2 * (at + window); ++i) energy += double(stereo[i]) * stereo[i];
        levels.push_back(10 * std::log10(std::max(1e-9, energy / (2.0 * window))) - 20 * std::log10(32768.0));
    }
    return levels;
}

// A boost floor asks for the dash on every frame the player stands on it, so
// each request starts a copy from the beginning while the oldest of three is
// replaced. The run sounds as one rush near the level of one dash, and when it
// ends its last copies die away rather than swelling over it.
TEST(BoostFloorMix, ARunOfDashRequestsStaysNearOneDash) {
    const int quiet = 60, run = 40;
    qt::MixerCapture capture;
    ASSERT_TRUE(capture.Started());
    const int dash = capture.Sound("sound\\dash.wav");
    ASSERT_GT(dash, 0);
    PlaySoundHandle(dash, 1, 1);
    capture.Frames(quiet);
    const long runStart = capture.Now();
    for (int i = 0; i < run; ++i) {
        PlaySoundHandle(dash, 1, 1);
        capture.Frames(1);
    }
    const long runEnd = capture.Now() - kPerFrame;   // the frame of the last request
    capture.Frames(quiet);
    std::string error;
    std::vector<std::int16_t> heard = capture.Finish(&error);
    ASSERT_EQ(error, "");

    std::vector<double> one = WindowLevels(heard, 0, runStart);
    ASSERT_FALSE(one.empty());
    const double single = *std::max_element(one.begin(), one.end());
    // The mixer starts a request at its next buffer of 1,024 frames; the first 50 ms of the run build it up.
    std::vector<double> during = WindowLevels(heard, runStart + 1024 + 2205, runEnd);
    std::vector<double> after = WindowLevels(heard, runEnd, long(heard.size() / 2));
    ASSERT_FALSE(during.empty());
    ASSERT_FALSE(after.empty());
    const double low = *std::min_element(during.begin(), during.end()),
                 high = *std::max_element(during.begin(), during.end()),
                 last = *std::max_element(after.begin(), after.end());
    std::printf("one dash %.1f dBFS; during the run %+.1f to %+.1f dB of it; after it at most %+.1f dB\n",
                single, low - single, high - single, last - single);
    // Three copies overlap all through the run, and two requests may start in one buffer of the mixer:
    // a few dB over one dash is the least a run can be.
    EXPECT_GE(low, single - 3) << "the run falls quiet";
    EXPECT_LE(high, single + 8) << "the run swells";
    EXPECT_LE(last, single + 8) << "the run's last copies swell when it ends";
    EXPECT_LE(last, high + 1) << "the end of the run is louder than the run";
}

}   // namespace
