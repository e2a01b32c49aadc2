// Damaged tunes and effects through the real mixer and synthesiser (SDL's
// dummy audio driver, a real window on the dummy video driver): each loads
// as -1 or plays, no frame waits on the audio thread, and the kit shuts down
// at once. A damaged MIDI file used to freeze the game on its first sound:
// the synthesiser restarted a track that ends at once for ever inside the
// audio thread, holding the lock every effect play waits for.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace fs = std::filesystem;

namespace {

std::string U32Big(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string U16Big(std::uint16_t v) { return {char(v >> 8), char(v)}; }
std::string U32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string U16(std::uint16_t v) { return {char(v), char(v >> 8)}; }
std::string Raw(const char* bytes, std::size_t size) { return std::string(bytes, size); }

std::string MidiHeader(int format, int tracks, int division) {
    return "MThd" + U32Big(6) + U16Big(format) + U16Big(tracks) + U16Big(division);
}
std::string Track(const std::string& events) { return "MTrk" + U32Big(events.size()) + events; }
const std::string kEnd = Raw("\x00\xff\x2f\x00", 4);
// Two seconds of one note at 96 ticks a beat and 120 beats a minute.
const std::string kNote = Raw("\x00\x90\x3c\x40\x83\x00\x80\x3c\x40", 9);
std::string GoodMidi() { return MidiHeader(0, 1, 96) + Track(kNote + kEnd); }

std::string WaveOf(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                   std::uint16_t align, const std::string& data, std::uint32_t dataLength) {
    std::string format = U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
    std::string body = "WAVE" + ("fmt " + U32(16) + format) + ("data" + U32(dataLength) + data);
    return "RIFF" + U32(body.size()) + body;
}
std::string GoodWave() { return WaveOf(1, 1, 8000, 16, 2, std::string(1600, '\x10'), 1600); }

struct Case {
    const char* name;
    bool midi;
    std::string bytes;
    bool loads;
};

std::vector<Case> Cases() {
    const std::string good = GoodMidi();
    const std::string wave = GoodWave();
    return {
        {"a sound tune", true, good, true},
        {"a tune that ends at once", true, MidiHeader(0, 1, 96) + Track(kEnd), true},
        {"a tune of one short note", true,
         MidiHeader(1, 1, 96) + Track(Raw("\x00\x90\x3c\x40\x01\x80\x3c\x40", 8) + kEnd), true},
        {"the header alone", true, MidiHeader(0, 1, 96), false},
        {"the tag alone", true, "MThd", false},
        {"cut inside the track", true, good.substr(0, good.size() - 5), false},
        {"cut inside the track header", true, good.substr(0, 18), false},
        {"more tracks counted than there are", true, MidiHeader(1, 5, 96) + Track(kNote + kEnd), false},
        {"no tracks counted", true, MidiHeader(1, 0, 96) + Track(kNote + kEnd), false},
        {"a track longer than the file", true,
         MidiHeader(0, 1, 96) + "MTrk" + U32Big(0x7fffffff) + kNote + kEnd, false},
        {"a header longer than the file", true, "MThd" + U32Big(0xffffff00) + good.substr(8), false},
        {"a track without its end", true, MidiHeader(0, 1, 96) + Track(kNote), false},
        {"events after the end", true, MidiHeader(0, 1, 96) + Track(kEnd + kNote), false},
        {"data with no status", true, MidiHeader(0, 1, 96) + Track(Raw("\x00\x3c\x40", 3) + kEnd), false},
        {"a meta event past the track", true, MidiHeader(0, 1, 96) + Track(Raw("\x00\xff\x01\x7f", 4) + kEnd),
         false},
        {"a time of five bytes", true,
         MidiHeader(0, 1, 96) + Track(Raw("\xff\xff\xff\xff\x7f\x90\x3c\x40", 8) + kEnd), false},
        {"a tempo of zero", true,
         MidiHeader(0, 1, 96) + Track(Raw("\x00\xff\x51\x03\x00\x00\x00", 7) + kNote + kEnd), false},
        {"no time division", true, MidiHeader(0, 1, 0) + Track(kNote + kEnd), false},
        {"two tracks in format 0", true, MidiHeader(0, 2, 96) + Track(kNote + kEnd) + Track(kNote + kEnd),
         false},
        {"a sound effect", false, wave, true},
        {"the RIFF header alone", false, "RIFF" + U32(4) + "WAVE", false},
        {"sound data cut short", false, wave.substr(0, wave.size() - 100), false},
        {"a data chunk longer than the file", false,
         WaveOf(1, 1, 8000, 16, 2, std::string(16, '\0'), 0xfffffff0), false},
        {"a format chunk cut short", false, "RIFF" + U32(24) + "WAVE" + "fmt " + U32(4) + U32(0x00010001),
         false},
        {"no channels", false, WaveOf(1, 0, 8000, 16, 0, std::string(16, '\0'), 16), false},
        {"a block size that does not fit", false, WaveOf(1, 2, 8000, 16, 3, std::string(18, '\0'), 18),
         false},
        {"twelve-bit samples", false, WaveOf(1, 1, 8000, 12, 2, std::string(16, '\0'), 16), false},
        {"a compressed format", false, WaveOf(0x55, 1, 8000, 16, 2, std::string(16, '\0'), 16), false},
        {"a rate of zero", false, WaveOf(1, 1, 0, 16, 2, std::string(16, '\0'), 16), false},
        {"data before its format", false,
         "RIFF" + U32(4 + 8 + 16 + 8 + 16) + "WAVE" + "data" + U32(16) + std::string(16, '\0') + "fmt " +
             U32(16) + U16(1) + U16(1) + U32(8000) + U32(16000) + U16(2) + U16(16),
         false},
    };
}

class AudioDamage : public ::testing::Test {
protected:
    void SetUp() override {
        KitResetForTests();
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("audio_damage_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "runtime");
        fs::current_path(dir_);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        std::ofstream("effect.wav", std::ios::binary) << GoodWave();
    }
    void TearDown() override {
        alarm(0);
        KitResetForTests();
        unsetenv("SDL_VIDEODRIVER");
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    fs::path home_, dir_;
};

TEST_F(AudioDamage, EachLoadsAsMinusOneOrPlaysAndNoFrameWaits) {
    using Clock = std::chrono::steady_clock;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = c.midi ? "tune.mid" : "sound.wav";
        std::ofstream(path, std::ios::binary) << c.bytes;
        // A frame or a shutdown stuck on the audio lock ends the test here.
        alarm(30);
        ASSERT_EQ(StartKit(), 0);
        ASSERT_FALSE(KitIsHeadless());
        const int effect = LoadSoundEffect("effect.wav", 3, -1);
        ASSERT_GT(effect, 0);
        const int handle = c.midi ? LoadMusic(path.c_str()) : LoadSoundEffect(path.c_str(), 3, -1);
        EXPECT_EQ(handle != -1, c.loads);
        if (c.midi) StartMusic(handle, 3);
        Clock::duration slowest{};
        // A tune loads on a worker for about a third of a second; the frames
        // run on until it has played a while.
        const int frames = c.midi ? 40 : 6;
        for (int frame = 0; frame < frames; ++frame) {
            const auto start = Clock::now();
            PumpMessages();
            if (!c.midi && frame % 2 == 0) PlaySoundHandle(handle, 1, 1);
            PlaySoundHandle(effect, 1, 1);
            PresentFrame();
            slowest = std::max(slowest, Clock::now() - start);
        }
        if (c.midi) {
            EXPECT_EQ(IsMusicPlaying(handle), c.loads ? 1 : -1);
        }
        const auto shutdownStart = Clock::now();
        ShutdownKit();
        const auto shutdown = Clock::now() - shutdownStart;
        alarm(0);
        // Generous bounds: a stuck audio thread holds a frame for ever, while
        // a sanitizer build on a busy machine can take most of a second.
        EXPECT_LT(std::chrono::duration<double>(slowest).count(), 3.0);
        EXPECT_LT(std::chrono::duration<double>(shutdown).count(), 5.0);
        KitResetForTests();
    }
}

// The whole-file check must pass the game's own tunes and effects, whatever
// the generator makes of them.
TEST(AudioCheck, EveryTuneAndEffectOfTheGamePasses) {
    KitResetForTests();
    KitSetHeadless(true);
    ASSERT_EQ(StartKit(), 0);
    int checked = 0;
    for (const char* folder : {"music", "sound"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(QUORVANE_DATA_DIR) / folder)) {
            const std::string path = entry.path().string();
            SCOPED_TRACE(path);
            const bool midi = entry.path().extension() == ".mid";
            EXPECT_GT(midi ? LoadMusic(path.c_str()) : LoadSoundEffect(path.c_str(), 3, -1), 0);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 6 + 22);
    ShutdownKit();
    KitResetForTests();
}

}   // namespace
