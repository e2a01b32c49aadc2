// What the kit plays, heard through the game's mixer with no sound card: the
// replay runner's --mix and the kit's capture of a headless run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
        samples[i] = std::int16_t(std::uint16_t(std::uint8_t(b[44 + 2 * i]) | std::uint8_t(b[45 + 2 * i]) << 8));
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
    EXPECT_EQ(qt::ReadFile(dir + "/again.wav"), qt::ReadFile(dir + "/all.wav")) << "a mix is the same on every run";
}

}  // namespace
