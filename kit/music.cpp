// Tunes, synthesised ahead. A worker renders the tune that is asked for into
// memory, many times faster than it plays, and the mixer's music hook plays
// it from there: a looping tune costs the synthesiser once, not for as long
// as it plays. The worker loads the soundfont on its first tune, so no frame
// waits for it, and one synthesiser serves every tune.
//
// A pass is rendered to the tune's end, then on until its last notes and
// echoes die away; that ring-out is laid over the start of every later pass,
// so a loop sounds as a synthesiser playing on would.

#include <SDL_mixer.h>
#include <fluidsynth.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/kit_files.h"
#include "kit/kit_internal.h"

namespace kitimpl {

struct Tune {
    std::vector<unsigned char> bytes;   // the MIDI file, as checked
    long frames = 0;                    // one pass: to the end of its last track
    bool loops = true;
};

}   // namespace kitimpl

namespace {

using kitimpl::Tune;

constexpr int kRate = 44100;
constexpr int kChunkFrames = kRate;       // memory is taken a second at a time
constexpr int kLongestChunks = 10 * 60;   // a tune plays at most ten minutes a pass
constexpr int kLongestTailFrames = 4 * kRate;
constexpr int kEchoFrames = kRate / 2;   // rendered on once the last voice ends
// The synthesiser's gain at the mixer's full volume, 128: at kMusicVolume it
// gives the level the game's music has always had.
constexpr float kGainAtFullVolume = 1.2f;

// One tune's pass in memory. The worker appends; `ready` (stereo frames)
// tells the player how far it may read, and `finished` that the pass and its
// ring-out are complete.
struct Rendering {
    std::shared_ptr<const Tune> tune;
    std::vector<std::unique_ptr<std::int16_t[]>> chunks =
        std::vector<std::unique_ptr<std::int16_t[]>>(kLongestChunks);
    std::atomic<long> ready{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};
    bool taken = false;               // by the worker (under workLock)
    long length = 0;                  // frames of the pass, once finished
    std::vector<std::int16_t> tail;   // the ring-out, once finished

    std::int16_t* Frame(long frame) const {
        return chunks[frame / kChunkFrames].get() + 2 * (frame % kChunkFrames);
    }
};

// Worker side.
std::mutex workLock;
std::condition_variable workChanged;
std::shared_ptr<Rendering> work;   // the rendering to do next
bool workerStopping = false;
std::thread worker;
std::string soundFont;
float gain = 0.0f;
std::condition_variable renderDone;   // a capture waits on it

std::int16_t Clamp16(int value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }

// Plays a rendering: the pass, again and again with the ring-out laid over
// each new start, or once and its ring-out.
struct Player {
    std::shared_ptr<Rendering> playing;   // null: silence
    long position = 0;
    bool afterFirstPass = false;

    bool Sounded() const { return playing && (position > 0 || afterFirstPass); }

    // Fills `frames` stereo frames, silence where there is nothing to play.
    void Fill(std::int16_t* out, long frames) {
        long done = 0;
        while (playing && done < frames) {
            Rendering& r = *playing;
            const bool finished = r.finished.load(std::memory_order_acquire);
            const long ready = r.ready.load(std::memory_order_acquire);
            if (!finished && position >= ready) break;   // the worker is behind: wait, silent
            const long end = finished ? r.length : ready;
            if (position < end) {
                long count = std::min(frames - done, end - position);
                count = std::min<long>(count, kChunkFrames - position % kChunkFrames);
                std::memcpy(out + 2 * done, r.Frame(position), sizeof(std::int16_t) * 2 * count);
                // Later passes come only once the first is finished, ring-out and all.
                const long tailFrames = afterFirstPass ? static_cast<long>(r.tail.size()) / 2 : 0;
                if (position < tailFrames) {
                    const long overlap = std::min(count, tailFrames - position);
                    for (long i = 0; i < 2 * overlap; ++i)
                        out[2 * done + i] = Clamp16(out[2 * done + i] + r.tail[2 * position + i]);
                }
                position += count;
                done += count;
                continue;
            }
            // The pass has ended.
            if (r.tune->loops && r.length > 0) {
                position = 0;
                afterFirstPass = true;
                continue;
            }
            const long into = position - r.length;
            const long count = std::min(frames - done, static_cast<long>(r.tail.size()) / 2 - into);
            if (count <= 0) {
                playing.reset();
                break;
            }
            std::memcpy(out + 2 * done, r.tail.data() + 2 * into, sizeof(std::int16_t) * 2 * count);
            position += count;
            done += count;
        }
        std::memset(out + 2 * done, 0, sizeof(std::int16_t) * 2 * (frames - done));
    }
};

// Shared with the mixing thread.
std::mutex playLock;
Player player;
Player fading;   // what played before `player`, for `fadeLeft` more frames
long fadeLeft = 0;
std::shared_ptr<Rendering> kept;   // the last rendering, for a restart of its tune

void LowerWorkerPriority() {
    // Rendering runs far ahead of the music; it should never take time from a frame.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

struct Synth {
    std::string font;
    float gain = 0.0f;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    bool failed = false;

    bool Ready() {
        if (synth || failed) return synth != nullptr;
        // Failures are told in the game's log, not on the terminal.
        fluid_set_log_function(FLUID_PANIC, nullptr, nullptr);
        fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        settings = new_fluid_settings();
        if (settings) {
            fluid_settings_setnum(settings, "synth.sample-rate", kRate);
            fluid_settings_setnum(settings, "synth.gain", gain);
            // Only the instruments the tunes play take memory.
            fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
            synth = new_fluid_synth(settings);
        }
        if (synth && fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
            KitLog("Music: cannot load the soundfont \"%s\"; no music", font.c_str());
            delete_fluid_synth(synth);
            synth = nullptr;
        }
        failed = synth == nullptr;
        return !failed;
    }
    ~Synth() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

// Renders `frames` frames at the end of what is ready; false when out of room.
bool RenderMore(fluid_synth_t* synth, Rendering& r, int frames) {
    long at = r.ready.load(std::memory_order_relaxed);
    while (frames > 0) {
        const long chunk = at / kChunkFrames;
        if (chunk >= kLongestChunks) return false;
        if (!r.chunks[chunk]) r.chunks[chunk] = std::make_unique<std::int16_t[]>(2 * kChunkFrames);
        const int now = static_cast<int>(std::min<long>(frames, kChunkFrames - at % kChunkFrames));
        std::int16_t* out = r.Frame(at);
        fluid_synth_write_s16(synth, now, out, 0, 2, out, 1, 2);
        at += now;
        frames -= now;
        r.ready.store(at, std::memory_order_release);
    }
    return true;
}

void Render(Synth& synth, Rendering& r) {
    if (synth.Ready()) {
        fluid_synth_system_reset(synth.synth);
        fluid_player_t* player = new_fluid_player(synth.synth);
        if (player && fluid_player_add_mem(player, r.tune->bytes.data(), r.tune->bytes.size()) == FLUID_OK &&
            fluid_player_play(player) == FLUID_OK) {
            // The pass ends with the file's last track, where a loop starts
            // over; the player itself reports the end seconds later.
            const long length =
                std::min<long>(r.tune->frames, static_cast<long>(kLongestChunks) * kChunkFrames);
            while (!r.cancelled && r.ready.load(std::memory_order_relaxed) < length &&
                   RenderMore(synth.synth, r, static_cast<int>(std::min<long>(1024, length - r.ready)))) {
            }
        }
        r.length = r.ready.load(std::memory_order_relaxed);
        // The ring-out: on until the last voice ends, then the echoes.
        std::vector<std::int16_t> tail;
        long quiet = 0;
        for (long frame = 0; !r.cancelled && frame < kLongestTailFrames && quiet < kEchoFrames;
             frame += 1024) {
            tail.resize(tail.size() + 2048);
            std::int16_t* out = tail.data() + tail.size() - 2048;
            fluid_synth_write_s16(synth.synth, 1024, out, 0, 2, out, 1, 2);
            quiet = fluid_synth_get_active_voice_count(synth.synth) == 0 ? quiet + 1024 : 0;
        }
        r.tail = std::move(tail);
        if (player) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
    }
    std::lock_guard<std::mutex> hold(workLock);
    r.finished.store(true, std::memory_order_release);
    renderDone.notify_all();
}

void Work() {
    pthread_setname_np(pthread_self(), "QuorvaneMusic");
    LowerWorkerPriority();
    Synth synth{soundFont, gain};
    for (;;) {
        std::shared_ptr<Rendering> next;
        {
            std::unique_lock<std::mutex> hold(workLock);
            workChanged.wait(hold, [] { return workerStopping || work; });
            if (workerStopping) return;
            next = std::move(work);
            next->taken = true;
        }
        Render(synth, *next);
    }
}

// Stops what plays, fading it out; under playLock. A player that has not
// sounded yet, waiting behind a fade, simply goes. A fade that is over lets
// go of its rendering here: freeing a whole tune on the mixing thread could
// hold up a buffer.
void FadeOut() {
    if (fadeLeft == 0) fading = Player{};
    if (player.Sounded()) {
        fading = std::move(player);
        fadeLeft = kitimpl::kFadeFrames;
    }
    player = Player{};
}

// The mixer's music hook: the fade, then the player.
void PlayTunes(void*, Uint8* stream, int length) {
    std::lock_guard<std::mutex> hold(playLock);
    std::int16_t* out = reinterpret_cast<std::int16_t*>(stream);
    const long frames = length / 4;
    const long fade = std::min(frames, fadeLeft);
    fading.Fill(out, fade);
    kitimpl::FadeDown(out, fade, 2, fadeLeft);   // the new track starts after the fade
    player.Fill(out + 2 * fade, frames - fade);
}

}   // namespace

namespace kitimpl {

std::string FindSoundFont() {
    const char* const places[] = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",
    };
    for (const char* place : places)
        if (std::ifstream(place, std::ios::binary).is_open()) return place;
    return "";
}

std::shared_ptr<const Tune> MakeTune(std::vector<unsigned char> bytes, double seconds, bool loops) {
    auto tune = std::make_shared<Tune>();
    tune->bytes = std::move(bytes);
    tune->frames = std::lround(std::clamp(seconds, 0.0, 3600.0) * kRate);
    tune->loops = loops;
    return tune;
}

void StartTunes(const std::string& font, int volume) {
    soundFont = font;
    gain = kGainAtFullVolume * static_cast<float>(volume) / 128.0f;
    workerStopping = false;
    worker = std::thread(Work);
    Mix_HookMusic(PlayTunes, nullptr);
}

void StopTunes() {
    Mix_HookMusic(nullptr, nullptr);
    {
        std::lock_guard<std::mutex> hold(playLock);
        if (kept) kept->cancelled = true;
        player = Player{};
        fading = Player{};
        fadeLeft = 0;
        kept.reset();
    }
    {
        std::lock_guard<std::mutex> hold(workLock);
        workerStopping = true;
        work.reset();
    }
    workChanged.notify_all();
    if (worker.joinable()) worker.join();
}

void PlayTune(const std::shared_ptr<const Tune>& tune, bool wait) {
    std::shared_ptr<Rendering> rendering;
    {
        std::lock_guard<std::mutex> hold(playLock);
        if (kept && kept->tune == tune && !kept->cancelled) {
            rendering = kept;   // rendered already, or on its way
        } else {
            if (kept) kept->cancelled = true;
            rendering = std::make_shared<Rendering>();
            rendering->tune = tune;
            kept = rendering;
        }
    }
    {
        std::lock_guard<std::mutex> hold(workLock);
        if (!rendering->taken) work = rendering;
    }
    workChanged.notify_all();
    if (wait) {
        std::unique_lock<std::mutex> hold(workLock);
        renderDone.wait(hold, [&] { return rendering->finished.load(); });
    }
    std::lock_guard<std::mutex> hold(playLock);
    FadeOut();
    player = Player{rendering};
}

void HaltTune() {
    std::lock_guard<std::mutex> hold(playLock);
    FadeOut();
}

bool TuneSounding() {
    std::lock_guard<std::mutex> hold(playLock);
    return player.playing && player.playing->ready.load() > 0;
}

bool RenderTuneOffline(const std::string& host, const std::string& font, int volume, long frames,
                       std::vector<std::int16_t>& out) {
    double seconds = 0;
    std::vector<unsigned char> bytes;
    if (CheckAudioFile(host.c_str(), false, seconds, &bytes)) return false;
    auto tune = MakeTune(std::move(bytes), seconds, true);
    Synth synth{font, kGainAtFullVolume * static_cast<float>(volume) / 128.0f};
    if (!synth.Ready()) return false;
    auto rendering = std::make_shared<Rendering>();
    rendering->tune = tune;
    Render(synth, *rendering);
    Player offline{rendering};
    out.resize(2 * frames);
    offline.Fill(out.data(), frames);
    return true;
}

}   // namespace kitimpl
