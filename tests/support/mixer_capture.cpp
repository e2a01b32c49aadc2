/*
 * Runs the kit headless inside a fresh data folder with audio capture on. The constructor resets
 * the kit, moves the working directory into the folder and starts the kit. Frames drives the
 * mixer, and Finish shuts the kit down and takes the samples. The destructor shuts down only what
 * is still running and returns to the first directory.
 */
#include "tests/support/mixer_capture.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_support.h"

namespace qt {

MixerCapture::MixerCapture(const std::map<std::string, std::string>& files) {
    home_ = std::filesystem::current_path().string();
    dir_ = MakeDataDir(files);
    KitResetForTests();
    // The move comes before StartKit, so the kit's relative paths resolve inside the data folder.
    if (chdir(dir_.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir_);
    KitSetHeadless(true);
    KitSetAudioCapture(true);
    // Only a zero from StartKit counts as started, and only then do Finish and the destructor call
    // ShutdownKit.
    started_ = StartKit() == 0;
}

MixerCapture::~MixerCapture() {
    if (started_) ShutdownKit();
    KitResetForTests();
    [[maybe_unused]] int back = chdir(home_.c_str());
}

int MixerCapture::Music(const std::string& path) { return LoadMusic(path.c_str()); }

int MixerCapture::Sound(const std::string& path) { return LoadSoundEffect(path.c_str(), 3, -1); }

void MixerCapture::Frames(int count) {
    for (int i = 0; i < count; ++i) {
        PresentFrame();
        KitAdvanceAudioCapture();
    }
}

// For example, 60 presented frames make 60 × 735 = 44,100 stereo frames, one second.
long MixerCapture::Now() const { return long(KitPresentedFrames()) * kFramesPerGameFrame; }

std::vector<std::int16_t> MixerCapture::Finish(std::string* error) {
    if (started_) ShutdownKit();
    // Cleared so the destructor does not shut the kit down a second time.
    started_ = false;
    KitCapturedAudio heard = KitTakeCapturedAudio();
    if (error) *error = heard.error;
    if (!heard.error.empty()) return {};
    return heard.samples;
}

}   // namespace qt
