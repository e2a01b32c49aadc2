// What the kit plays, heard through the game's mixer with no sound card: the
// replay runner's --mix and the kit's capture of a headless run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "support/test_support.h"

namespace {

constexpr long kPerFrame = 735;   // stereo frames of sound a game frame

std::uint32_t U32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// The samples of a 44.1 kHz 16-bit stereo PCM WAV as --mix writes it; the
// header is checked field by field.
std::vector<std::int16_t> ReadMix(const std::string& path) {
    std::string b = qt::ReadFile(path);
    EXPECT_GE(b.size(), 44u) << path;
    if (b.size() < 44) return {};
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(b, 16), 16u);
    EXPECT_EQ(U32(b, 20), 1u | 2u << 16) << "PCM, two channels";
    EXPECT_EQ(U32(b, 24), 44100u);
    EXPECT_EQ(U32(b, 28), 44100u * 4);
    EXPECT_EQ(U32(b, 32), 4u | 16u << 16) << "4 bytes a frame, 16 bits";
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(U32(b, 40), b.size() - 44);
    std::vector<std::int16_t> samples((b.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            std::int16_t(std::uint16_t(std::uint8_t(b[44 + 2 * i]) | std::uint8_t(b[45 + 2 * i]) << 8));
    return samples;
}

long FirstSound(const std::vector<std::int16_t>& samples, long from = 0) {
    for (std::size_t i = 2 * from; i < samples.size(); ++i)
        if (samples[i] != 0) return long(i / 2);
    return -1;
}

// The title's music from the first frame, and the confirm that opens the mode
// menu: the mix holds both, the music and effects parts are stems of the same
// run, and the effect starts in the first buffer the mixer makes after the
// frame that asked for it.
TEST(ReplayMix, WritesTheMusicAndEachEffectFromItsFrame) {
    std::string dir = qt::MakeDataDir({}, true);
    const std::string script = "60 -\n1 Z\n59 -\n";
    const long frames = 120;
    qt::ReplayRun traced = qt::RunReplay(dir, script, "--trace");
    ASSERT_EQ(traced.lines.size(), std::size_t(frames));
    long confirm = -1;
    for (const std::string& line : traced.lines) {
        auto fields = qt::ParseTraceLine(line);
        if (!fields["sounds"].empty()) {
            ASSERT_EQ(confirm, -1) << "one effect in this run: " << line;
            ASSERT_EQ(fields["sounds"], "0") << "the confirm";
            confirm = std::atol(fields["frame"].c_str());
        }
    }
    ASSERT_GT(confirm, 1);

    std::vector<std::int16_t> parts[3];
    const char* const names[] = {"all", "music", "effects"};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(names[p]);
        std::string wav = dir + "/" + names[p] + ".wav";
        qt::ReplayRun run = qt::RunReplay(dir, script, "--mix '" + wav + "' --mix-part " + names[p]);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        parts[p] = ReadMix(wav);
        ASSERT_EQ(parts[p].size(), std::size_t(2 * frames * kPerFrame));
    }
    const auto& [mix, music, effects] = parts;
    long musicStart = FirstSound(music);
    EXPECT_GE(musicStart, 0);
    EXPECT_LT(musicStart, 44100 / 2) << "the title's track starts with the title";
    // The mixer mixes whole buffers of 1,024 frames; the request falls between two.
    long effectStart = FirstSound(effects);
    EXPECT_GE(effectStart, (confirm - 1) * kPerFrame);
    EXPECT_LT(effectStart, (confirm - 1) * kPerFrame + 1024);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        int sum = music[i] + effects[i];
        int clamped = sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum;
        ASSERT_EQ(mix[i], clamped) << "sample " << i;
    }
    qt::ReplayRun again = qt::RunReplay(dir, script, "--mix '" + dir + "/again.wav'");
    EXPECT_EQ(qt::ReadFile(dir + "/again.wav"), qt::ReadFile(dir + "/all.wav"))
        << "a mix is the same on every run";
}

// A headless kit whose sound is captured, in a data folder of the game's own
// sounds and music; a "frame" presents one and lets the mixer catch up.
class KitCapture : public ::testing::Test {
protected:
    void SetUp() override {
        KitResetForTests();
        home_ = std::filesystem::current_path();
        dir_ = qt::MakeDataDir();
        std::filesystem::current_path(dir_);
        KitSetHeadless(true);
        KitSetAudioCapture(true);
        ASSERT_EQ(StartKit(), 0);
    }
    void TearDown() override {
        KitResetForTests();
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            PresentFrame();
            KitAdvanceAudioCapture();
        }
    }
    std::vector<std::int16_t> Finish() {
        ShutdownKit();
        KitCapturedAudio heard = KitTakeCapturedAudio();
        EXPECT_EQ(heard.error, "");
        EXPECT_EQ(heard.samples.size(), std::size_t(2 * kPerFrame * KitPresentedFrames()));
        return heard.samples;
    }
    std::filesystem::path home_;
    std::string dir_;
};

struct Level {
    int peak = 0;
    double rms = 0;
};

// Of the stereo frames [from, to).
Level Measure(const std::vector<std::int16_t>& samples, long from, long to) {
    Level level;
    double energy = 0;
    for (long i = 2 * from; i < 2 * to && i < long(samples.size()); ++i) {
        level.peak = std::max(level.peak, std::abs(int(samples[i])));
        energy += double(samples[i]) * samples[i];
    }
    level.rms = to > from ? std::sqrt(energy / (2.0 * (to - from))) : 0;
    return level;
}

// Every track at the game's music level is clearly heard, and its loudest
// moment with the loudest effect on top stays a decibel under full scale.
TEST_F(KitCapture, EveryTrackLeavesRoomForTheLoudestEffect) {
    const char* const tracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};
    const char* const effects[] = {"enter", "corsor", "cancel", "shot", "countdown", "out",  "coin", "hole",
                                   "goal",  "BANANA", "attack", "dash", "start",     "jump", "01",   "02",
                                   "03",    "04",     "05",     "06",   "07",        "08"};
    const int trackFrames = 50 * 60;   // each track is shorter: its loop seam is heard too
    const int effectFrames = 4 * 60;
    int music = 0;
    for (const char* name : tracks) {
        music = LoadMusic((std::string("music\\") + name + ".mid").c_str());
        ASSERT_GT(music, 0) << name;
        ASSERT_EQ(StartMusic(music, 3), 0);
        Frames(trackFrames);
    }
    HaltMusic(music);
    for (const char* name : effects) {
        int sound = LoadSoundEffect((std::string("sound\\") + name + ".wav").c_str(), 3, -1);
        ASSERT_GT(sound, 0) << name;
        ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
        Frames(effectFrames);
    }
    std::vector<std::int16_t> heard = Finish();
    const long tracksEnd = long(std::size(tracks)) * trackFrames * kPerFrame;
    int loudestEffect = 0;
    for (std::size_t e = 0; e < std::size(effects); ++e) {
        long from = tracksEnd + long(e) * effectFrames * kPerFrame;
        Level level = Measure(heard, from, from + effectFrames * kPerFrame);
        EXPECT_GT(level.peak, 0) << effects[e];
        loudestEffect = std::max(loudestEffect, level.peak);
    }
    for (std::size_t t = 0; t < std::size(tracks); ++t) {
        SCOPED_TRACE(tracks[t]);
        long from = long(t) * trackFrames * kPerFrame;
        Level level = Measure(heard, from, from + trackFrames * kPerFrame);
        EXPECT_GT(level.rms, 328) << "under -40 dBFS RMS";
        EXPECT_LE(level.peak + loudestEffect, 29204)
            << "with the loudest effect (peak " << loudestEffect << ") over -1 dBFS";
        RecordProperty(std::string(tracks[t]) + "_peak", level.peak);
    }
    RecordProperty("loudest_effect_peak", loudestEffect);
}

// A 44.1 kHz 16-bit stereo WAV holding a level of `value` for `frames` frames:
// copies that overlap add up plainly.
std::string Plateau(int value, int frames) {
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string data;
    for (int i = 0; i < 2 * frames; ++i) data += u16(std::uint16_t(value));
    return "RIFF" + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(2) + u32(44100) +
           u32(44100 * 4) + u16(4) + u16(16) + "data" + u32(data.size()) + data;
}

// Nine requests in one frame (a dash through a row of blocks) start one play;
// requests on three frames in a row start three, overlapping, and so again
// once those have ended. Every request is still recorded.
TEST_F(KitCapture, AnEffectStartsOnceAFrameHoweverOftenItIsAsked) {
    const int length = 8820;   // 0.2 s
    qt::WriteFile("sound/plateau.wav", Plateau(6000, length));
    int sound = LoadSoundEffect("sound\\plateau.wav", 3, -1);
    ASSERT_GT(sound, 0);
    KitClearAudioEvents();
    for (int i = 0; i < 9; ++i) PlaySoundHandle(sound, 1, 1);
    Frames(30);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            PlaySoundHandle(sound, 1, 1);
            Frames(1);
        }
        Frames(30);
    }
    EXPECT_EQ(KitAudioEvents().size(), 15u);
    std::vector<std::int16_t> heard = Finish();

    Level once = Measure(heard, 0, 30 * kPerFrame);
    long sounding = 0;
    for (long i = 0; i < 30 * kPerFrame; ++i) sounding += heard[2 * i] != 0;
    EXPECT_EQ(sounding, length) << "one play, whole";
    EXPECT_GT(once.peak, 6000 / 4) << "heard";
    EXPECT_LT(once.peak, 6000 + 1) << "not three copies at once";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "three plays" : "three plays again");
        const long from = (30 + 33 * round) * kPerFrame;
        Level thrice = Measure(heard, from, from + 33 * kPerFrame);
        EXPECT_GE(thrice.peak, 3 * once.peak - 2) << "three plays overlap";
        EXPECT_LE(thrice.peak, 3 * once.peak);
        long together = 0;
        for (long i = from; i < from + 33 * kPerFrame; ++i) together += heard[2 * i] >= 3 * once.peak - 2;
        EXPECT_GT(together, 4410) << "for a tenth of a second at least";
    }
}

}   // namespace

namespace {

// A one-track MIDI file at 480 ticks a beat and 120 beats a minute: a note of
// `program`'s instrument (a piano unless told) from `onTick` to `offTick`, the
// track ending at `endTick`.
std::string OneNoteTune(int onTick, int offTick, int endTick, int program = 0, int note = 0x48) {
    auto varLen = [](std::uint32_t v) {
        std::string out(1, char(v & 0x7f));
        while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7f)));
        return out;
    };
    using namespace std::string_literals;
    std::string track = varLen(0) + "\xc0"s + char(program) + varLen(onTick) + "\x90"s + char(note) +
                        "\x64"s + varLen(offTick - onTick) + "\x80"s + char(note) + "\x00"s +
                        varLen(endTick - offTick) + "\xff\x2f\x00"s;
    std::string header("MThd\0\0\0\x06\0\0\0\x01\x01\xe0", 14);
    const std::uint32_t size = track.size();
    return header + "MTrk" + std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)} +
           track;
}

// A tune starts over where its track ends, a second here, and the note that
// ends with it rings on over the seam instead of stopping dead.
TEST_F(KitCapture, ATuneLoopsWhereItsTrackEndsAndRingsOverTheSeam) {
    qt::WriteFile("music/beat.mid", OneNoteTune(480, 960, 960));
    int tune = LoadMusic("music\\beat.mid");
    ASSERT_GT(tune, 0);
    ASSERT_EQ(StartMusic(tune, 3), 0);
    Frames(210);   // 3.5 s
    std::vector<std::int16_t> heard = Finish();
    EXPECT_LT(Measure(heard, 0, 19845).rms, 5) << "nothing before the note";
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass + 1);
        const long note = pass * 44100L + 22050, seam = (pass + 1) * 44100L;
        Level attack = Measure(heard, note, note + 2205);
        EXPECT_GT(attack.rms, 300) << "the note, half a second into the pass";
        EXPECT_GT(attack.rms, 2 * Measure(heard, note - 4410, note - 2205).rms) << "starts there";
        EXPECT_GT(Measure(heard, seam, seam + 882).rms, 20) << "still ringing after the seam";
    }
}

// Halted and started again, a track starts from its beginning.
TEST_F(KitCapture, AHaltedTrackStartsAgainFromItsBeginning) {
    int title = LoadMusic("music\\title.mid");
    ASSERT_GT(title, 0);
    StartMusic(title, 3);
    Frames(90);
    HaltMusic(title);
    Frames(10);
    StartMusic(title, 3);
    Frames(90);
    std::vector<std::int16_t> heard = Finish();
    // The mixer takes each start at its next buffer.
    const long second = FirstSound(heard, 100 * kPerFrame);
    ASSERT_GE(second, 100 * kPerFrame);
    ASSERT_LT(second, 100 * kPerFrame + 2048);
    EXPECT_EQ(Measure(heard, 90 * kPerFrame + 1024, 100 * kPerFrame).peak, 0) << "silent while halted";
    const long first = FirstSound(heard);
    int largest = 0;
    for (long i = 0; i < 2 * 80 * kPerFrame; ++i)
        largest = std::max(largest, std::abs(heard[2 * first + i] - heard[2 * second + i]));
    EXPECT_LE(largest, 4);
    EXPECT_GT(Measure(heard, second, second + 80 * kPerFrame).rms, 328);
}

}   // namespace

namespace {

// The largest step between two neighbouring samples of one channel, over the
// stereo frames [from, to).
int LargestStep(const std::vector<std::int16_t>& samples, long from, long to) {
    int largest = 0;
    for (long i = 2 * std::max(from, 1L); i < 2 * to && i < long(samples.size()); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 2]));
    return largest;
}

// Where the kit cuts sound (a track halted or replaced, the oldest copy of an
// effect giving way to a fourth request) the wave fades out instead of
// stopping between two samples: around the cut the capture steps no more than
// the sound steps by itself, give or take a little, and then it is gone.
TEST_F(KitCapture, ACutSoundFadesOutInsteadOfStepping) {
    // A held recorder note, low and nearly a sine, and a tune silent for its
    // first half second.
    qt::WriteFile("music/held.mid", OneNoteTune(0, 38400, 38400, 74, 43));
    qt::WriteFile("music/late.mid", OneNoteTune(480, 960, 960, 74, 43));
    // A level that swells in over 20 ms and holds for two seconds: a cut is a
    // step of the whole level, and nothing else steps.
    const int level = 6000;
    std::string swell = Plateau(level, 2 * 44100);
    for (int i = 0; i < 882; ++i)
        for (int c = 0; c < 2; ++c) {
            const std::int16_t v = std::int16_t(level * i / 882);
            swell[44 + 4 * i + 2 * c] = char(v);
            swell[45 + 4 * i + 2 * c] = char(v >> 8);
        }
    qt::WriteFile("sound/swell.wav", swell);
    const int held = LoadMusic("music\\held.mid");
    const int late = LoadMusic("music\\late.mid");
    const int sound = LoadSoundEffect("sound\\swell.wav", 3, -1);
    ASSERT_GT(held, 0);
    ASSERT_GT(late, 0);
    ASSERT_GT(sound, 0);
    const auto play = [&] {
        for (int i = 0; i < 3; ++i) {
            PlaySoundHandle(sound, 1, 1);
            Frames(1);
        }
    };
    struct Case {
        const char* name;
        std::function<void()> start, cut;
        bool lateFollows;   // the late tune starts at the cut
        bool effect;
    } cases[] = {
        {"a playing track halted", [&] { StartMusic(held, 3); }, [&] { HaltMusic(held); }, false, false},
        {"a playing track replaced", [&] { StartMusic(held, 3); }, [&] { StartMusic(late, 3); }, true, false},
        {"a playing track halted and another started in the same frame", [&] { StartMusic(held, 3); },
         [&] {
             HaltMusic(held);
             StartMusic(late, 3);
         },
         true, false},
        {"the oldest of three copies of an effect replaced", play, [&] { PlaySoundHandle(sound, 1, 1); },
         false, true},
    };
    long cuts[std::size(cases)];
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        cases[c].start();
        Frames(60);
        cuts[c] = KitPresentedFrames() * kPerFrame;
        cases[c].cut();
        Frames(45);
        HaltMusic(late);
        Frames(60);
    }
    std::vector<std::int16_t> heard = Finish();
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        // The cut is heard from the mixer's next buffer of 1,024 frames.
        const long cut = cuts[c];
        const Level before = Measure(heard, cut - 4410, cut);
        ASSERT_GT(before.rms, 1000) << "sounding before the cut";
        const int own = LargestStep(heard, cut - 4410, cut);
        const int atCut = LargestStep(heard, cut, cut + 2048);
        EXPECT_LE(atCut, own + 64) << "the sound steps by " << own << " by itself";
        const long after = cut + 2 * 1024 + 441;
        const int left = Measure(heard, after, after + 2205).peak;
        if (cases[c].effect) {
            EXPECT_LE(left, before.peak) << "then three copies, not four";
            continue;
        }
        EXPECT_LE(left, 2) << "then gone (a synthesiser's dither aside)";
        // The late tune's note, from half a second into it, once the fade is over.
        const double note = Measure(heard, after + 22050, after + 30870).rms;
        EXPECT_EQ(note > 50, cases[c].lateFollows) << "the tune that follows is heard: " << note;
    }
}

}   // namespace
