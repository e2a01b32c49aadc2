// Audio requests in headless mode: loads check the file, plays and music
// changes are recorded, and IsMusicPlaying tells handles from non-handles.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {

namespace fs = std::filesystem;

// A valid, short 8-bit mono WAV.
std::string Wave() {
    // 800 bytes of 0x80, the middle value of an unsigned 8-bit sample, so the sound is silent.
    std::string data(800, '\x80');
    // Writes a value least significant byte first, as the RIFF fields need: 0x12345678 becomes the
    // bytes 78 56 34 12.
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The first length field is 36 plus the sample bytes, which is the count of bytes that follow
    // it: the header fields after "WAVE" and the data chunk.
    return "RIFF" + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(8000) + u16(1) + u16(8) + "data" + u32(data.size()) + data;
}

// A valid MIDI file with one note.
std::string Midi() {
    // The explicit length is needed because the bytes contain zeros; without it the constructor
    // would stop at the first zero byte.
    std::string track = std::string("\x00\x90\x3c\x40\x60\x80\x3c\x40\x00\xff\x2f\x00", 12);
    // Only the last of the four length bytes holds the track size, so this works only for a track
    // under 256 bytes; here the track is 12.
    return std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14) + "MTrk" +
           std::string{0, 0, 0, char(track.size())} + track;
}

// Each test runs in its own temporary folder, named with the process id so that parallel runs stay
// apart. The kit is reset and then started headless, and the media files are written before the
// kit starts.
class KitAudio : public ::testing::Test {
protected:
    void SetUp() override {
        KitResetForTests();
        // The old working folder is saved so that TearDown can return to it before it removes the
        // test folder.
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("kit_audio_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "sound");
        fs::create_directories(dir_ / "music");
        // The kit is given relative paths such as "sound\\jump.wav", so the working folder must be
        // the one that holds the files.
        fs::current_path(dir_);
        std::ofstream("sound/jump.wav", std::ios::binary) << Wave();
        std::ofstream("sound/coin.wav", std::ios::binary) << Wave();
        std::ofstream("music/title.mid", std::ios::binary) << Midi();
        std::ofstream("music/stage01.mid", std::ios::binary) << Midi();
        // A file with the right name but a wrong header, so a load has to check the content and
        // not only that the file exists.
        std::ofstream("sound/fake.wav", std::ios::binary) << "RIFX nonsense";
        // A valid WAV under a .mid name; a music load must refuse it even though it is a good
        // sound file.
        std::ofstream("music/fake.mid", std::ios::binary) << Wave();
        KitSetHeadless(true);
        ASSERT_EQ(StartKit(), 0);
    }
    void TearDown() override {
        KitResetForTests();
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    // Reads the whole Log.txt from the working folder; a missing log gives an empty string.
    std::string LogText() {
        std::ifstream log("Log.txt");
        return std::string((std::istreambuf_iterator<char>(log)), {});
    }
    fs::path home_, dir_;
};

// A value is only a music handle if it came from LoadMusic. Handles of any other kind, and numbers
// near a real handle, must all be refused with -1.
TEST_F(KitAudio, IsMusicPlayingOnNonHandlesIsMinusOne) {
    // A 1 x 1 red PNG.
    const char kPixel[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01"
        "\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44"
        "\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00"
        "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    std::ofstream("pixel.png", std::ios::binary).write(kPixel, sizeof kPixel - 1);
    int image = 0;
    ASSERT_EQ(LoadImageTiles("pixel.png", 1, 1, 1, 1, 1, &image, 0), 0);
    int music = LoadMusic("music\\title.mid");
    int sound = LoadSoundEffect("sound\\jump.wav", 3, -1);
    ASSERT_GT(music, 0);
    ASSERT_GT(sound, 0);
    int file = OpenReadFile("music/title.mid", 0);
    struct Case {
        const char* name;
        int value;
    } cases[] = {
        {"0", 0},
        {"-1", -1},
        {"1", 1},
        {"a sound handle", sound},
        {"a file handle", file},
        {"an image handle", image},
        {"one past the music handle", music + 1},
        {"largest int", 0x7fffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsMusicPlaying(c.value), -1);
        EXPECT_EQ(HaltMusic(c.value), -1);   // ignored
        EXPECT_EQ(StartMusic(c.value, 3), -1);
    }
    // A real music handle that has not been started gives 0, not -1, so callers can tell "not
    // playing" apart from "not a music handle".
    EXPECT_EQ(IsMusicPlaying(music), 0);
    ReleaseHandle(file);
}

TEST_F(KitAudio, StartMusicReplacesAndHaltStops) {
    int title = LoadMusic("music\\title.mid");
    int stage = LoadMusic("music\\stage01.mid");
    ASSERT_GT(title, 0);
    ASSERT_GT(stage, 0);
    ASSERT_NE(title, stage);
    // Only one piece of music plays at a time, so starting a second piece replaces the first.
    StartMusic(title, 3);
    EXPECT_EQ(IsMusicPlaying(title), 1);
    EXPECT_EQ(IsMusicPlaying(stage), 0);
    StartMusic(stage, 3);
    EXPECT_EQ(IsMusicPlaying(title), 0);
    EXPECT_EQ(IsMusicPlaying(stage), 1);
    HaltMusic(title);   // not the one playing: nothing changes
    EXPECT_EQ(IsMusicPlaying(stage), 1);
    HaltMusic(stage);
    EXPECT_EQ(IsMusicPlaying(stage), 0);
    // The headless query agrees with IsMusicPlaying after the halt.
    EXPECT_FALSE(KitIsMusicHandlePlaying(stage));
}

TEST_F(KitAudio, LoadsCheckTheFileAndEverythingIsRecorded) {
    // StartKit in SetUp may already have recorded events, so they are cleared to make the list
    // below start with this test's calls.
    KitClearAudioEvents();
    int jump = LoadSoundEffect("sound\\jump.wav", 3, -1);
    int missing = LoadSoundEffect("sound\\none.wav", 3, -1);
    int fakeWave = LoadSoundEffect("sound\\fake.wav", 3, -1);
    int title = LoadMusic("music\\title.mid");
    int fakeMidi = LoadMusic("music\\fake.mid");
    EXPECT_GT(jump, 0);
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(fakeWave, -1);
    EXPECT_GT(title, 0);
    EXPECT_EQ(fakeMidi, -1);
    // Each failed load writes its path, exactly as it was given, into Log.txt.
    for (const char* path : {"sound\\none.wav", "sound\\fake.wav", "music\\fake.mid"})
        EXPECT_NE(LogText().find(path), std::string::npos) << path << "\n" << LogText();

    PlaySoundHandle(jump, 1, 1);
    // The expected list holds only one PlaySound event, so a play on -1 or on a music handle
    // records nothing.
    PlaySoundHandle(missing, 1, 1);   // no sound handle: nothing
    PlaySoundHandle(title, 1, 1);     // a music handle is no sound handle
    StartMusic(title, 3);
    HaltMusic(title);

    using K = KitAudioEvent;
    struct Expected {
        K::Kind kind;
        int handle;
        std::string path;
    } expected[] = {
        {K::LoadSound, jump, "sound\\jump.wav"},    {K::LoadSound, -1, "sound\\none.wav"},
        {K::LoadSound, -1, "sound\\fake.wav"},      {K::LoadMusic, title, "music\\title.mid"},
        {K::LoadMusic, -1, "music\\fake.mid"},      {K::PlaySound, jump, "sound\\jump.wav"},
        {K::StartMusic, title, "music\\title.mid"}, {K::HaltMusic, title, "music\\title.mid"},
    };
    const auto& events = KitAudioEvents();
    // The counts are checked with ASSERT first, so the loop below cannot index past the end of
    // expected.
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].handle, expected[i].handle);
        // Events keep each path as it was passed in, backslashes included.
        EXPECT_EQ(events[i].path, expected[i].path);
    }
}

TEST_F(KitAudio, ManyPlaysOfOneSoundAreAllAccepted) {
    int coin = LoadSoundEffect("sound/coin.wav", 3, -1);
    // The events are cleared after the load so that only the five plays are counted.
    KitClearAudioEvents();
    // There is no limit on how often one sound is played: every play returns 0 and records an
    // event.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PlaySoundHandle(coin, 1, 1), 0);
    EXPECT_EQ(KitAudioEvents().size(), 5u);
}

}   // namespace
