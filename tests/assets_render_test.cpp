// Each track played through SDL_mixer's MIDI player and the General MIDI soundfont, with no sound
// card: the "disk" audio driver renders as fast as it can and a post-mix hook measures the sound.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                                   "/usr/share/sounds/sf2/FluidR3_GM.sf2"};

struct Meter {
  long frames = 0;  // stereo frames heard since the last reset
  double energy = 0;
  int peak = 0;
};
Meter meter;

void PostMix(void*, Uint8* stream, int len) {
  const Sint16* s = reinterpret_cast<const Sint16*>(stream);
  int n = len / 2;
  for (int i = 0; i < n; ++i) {
    meter.energy += double(s[i]) * s[i];
    meter.peak = std::max(meter.peak, std::abs(int(s[i])));
  }
  meter.frames += n / 2;
}

class MusicRender : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string font;
    for (const char* f : kSoundFonts)
      if (std::filesystem::exists(f)) {
        font = f;
        break;
      }
    if (font.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Mix_SetSoundFonts(font.c_str());
    Mix_Init(MIX_INIT_MID);
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    open_ = true;
    Mix_SetPostMix(PostMix, nullptr);
  }
  void TearDown() override {
    if (open_) {
      Mix_SetPostMix(nullptr, nullptr);
      Mix_HaltMusic();
      Mix_CloseAudio();
    }
    Mix_Quit();
    SDL_Quit();
  }
  bool open_ = false;
};

// Plays the first seconds of a track and returns the loudness (RMS of 16-bit samples).
double Play(Mix_Music* music, double seconds) {
  SDL_LockAudio();
  meter = Meter{};
  SDL_UnlockAudio();
  EXPECT_EQ(Mix_PlayMusic(music, -1), 0) << Mix_GetError();
  const long want = long(seconds * 44100);
  for (int waited = 0; waited < 20000; waited += 5) {  // rendering is faster than real time
    SDL_LockAudio();
    long got = meter.frames;
    SDL_UnlockAudio();
    if (got >= want) break;
    SDL_Delay(5);
  }
  Mix_HaltMusic();
  SDL_LockAudio();
  Meter m = meter;
  SDL_UnlockAudio();
  EXPECT_GE(m.frames, want) << "the player did not render in time";
  return m.frames ? std::sqrt(m.energy / (2.0 * m.frames)) : 0;
}

TEST_F(MusicRender, EveryTrackSoundsThroughTheSoundfont) {
  const char* const tracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};
  for (const char* name : tracks) {
    SCOPED_TRACE(name);
    std::string path = std::string(QUORVANE_DATA_DIR) + "/music/" + name + ".mid";
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicType(music), MUS_MID);
    double loud = Play(music, 4.0);
    EXPECT_GT(loud, 300.0) << "silent through the soundfont";
    RecordProperty(std::string(name) + "_rms", int(loud));
    Mix_FreeMusic(music);
  }
}

TEST_F(MusicRender, EveryEffectLoadsAndPlaysThroughTheMixer) {
  const char* const sounds[] = {"enter", "corsor", "cancel", "shot", "countdown", "out", "coin", "hole",
                                "goal",  "BANANA", "attack", "dash", "start",     "jump", "01",  "02",
                                "03",    "04",     "05",     "06",   "07",        "08"};
  for (const char* name : sounds) {
    SCOPED_TRACE(name);
    std::string path = std::string(QUORVANE_DATA_DIR) + "/sound/" + name + ".wav";
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    SDL_LockAudio();
    meter = Meter{};
    SDL_UnlockAudio();
    ASSERT_GE(Mix_PlayChannel(-1, chunk, 0), 0) << Mix_GetError();
    for (int waited = 0; waited < 5000 && Mix_Playing(-1); waited += 5) SDL_Delay(5);
    SDL_LockAudio();
    Meter m = meter;
    SDL_UnlockAudio();
    EXPECT_GT(m.peak, 8000) << "not heard through the mixer";
    Mix_HaltChannel(-1);
    Mix_FreeChunk(chunk);
  }
}

}  // namespace
