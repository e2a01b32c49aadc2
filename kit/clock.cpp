// Clock and random numbers. In headless mode the clock is virtual (1000/60 ms
// per presented frame) and the seed fixed, so runs repeat exactly.

#include <chrono>
#include <cstdint>
#include <random>

#include "kit/kit_internal.h"

namespace {
std::mt19937 twister(1);
std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
// Headless: KitSetTickMs sets the clock to a value from which frames go on.
int tickBase = 0;
int tickBaseFrame = 0;
}   // namespace

namespace kitimpl {

void StartClock() {
    startTime = std::chrono::steady_clock::now();
    tickBase = 0;
    tickBaseFrame = 0;
    if (kit.headless || kit.scripted) {
        twister.seed(kit.seed);
    } else {
        auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        twister.seed(static_cast<std::uint32_t>(now ^ (now >> 32)));
    }
}

void ResetClock() {
    twister.seed(1);
    startTime = std::chrono::steady_clock::now();
    tickBase = 0;
    tickBaseFrame = 0;
}

}   // namespace kitimpl

using namespace kitimpl;

int GetTickMs() {
    long long ms;
    if (kit.headless || kit.scripted) {
        long long frames = kit.presentedFrames - tickBaseFrame;
        ms = tickBase + frames * 1000 / 60;
    } else {
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                   startTime)
                 .count();
    }
    int result = static_cast<int>(ms & 0x7fffffff);   // never negative, wraps after 24 days
    if (Recording()) Record("GetTickMs", {});
    return result;
}

int RandomUpTo(int n) {
    if (Recording()) Record("RandomUpTo", {double(n)});
    if (n <= 0) return 0;
    // Rejection keeps every value in 0..n equally likely, and unlike
    // std::uniform_int_distribution it is the same on every standard library.
    std::uint64_t range = static_cast<std::uint64_t>(n) + 1;
    std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % range);
    std::uint64_t value;
    do {
        value = twister();
    } while (value >= limit);
    return static_cast<int>(value % range);
}

void KitSetSeed(std::uint32_t seed) {
    kit.seed = seed;
    if (kit.started && (kit.headless || kit.scripted)) twister.seed(seed);
}

void KitSetTickMs(int ms) {
    tickBase = ms;
    tickBaseFrame = kit.presentedFrames;
}
