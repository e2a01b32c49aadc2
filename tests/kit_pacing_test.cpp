// The window's frame pace, driven by a fake clock and a fake display: frames
// are held to their deadline, vsync is kept only where the display is seen
// to wait for it, one long frame proves nothing, and a stall is followed by
// an even pace instead of a burst.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "kit/pacing.h"

namespace {

using kitimpl::FramePacer;
constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kFrame = FramePacer::kFrame;

// A display and a game loop on a fake clock. Each frame takes `draw(n)` to
// draw, sleeps until the pacer's time, then presents: a display whose vsync
// works holds the present until its next refresh (every `refresh` ns) while
// vsync is asked for; otherwise the present costs `presentCost`.
struct FakeRun {
    bool vsyncWorks = false;
    std::int64_t refresh = kFrame;
    std::int64_t presentCost = kMs / 5;
    std::function<std::int64_t(int)> draw = [](int) { return 3 * kMs; };

    FramePacer pacer;
    std::int64_t now = 1000 * kMs;
    std::vector<std::int64_t> shown;   // when each present returned
    std::vector<bool> vsync;           // whether vsync was asked for at each present

    void Start(bool trial) { pacer.Start(now, trial); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            now += draw(static_cast<int>(shown.size()));
            now = std::max(now, pacer.PresentAt());
            const std::int64_t began = now;
            if (vsyncWorks && pacer.Vsync()) now = (now / refresh + 1) * refresh;
            else now += presentCost;
            vsync.push_back(pacer.Vsync());
            shown.push_back(now);
            pacer.Presented(began, now);
        }
    }
    // Intervals between presents from frame `first` on, in ns.
    std::vector<std::int64_t> Intervals(std::size_t first) const {
        std::vector<std::int64_t> out;
        for (std::size_t i = std::max<std::size_t>(first, 1); i < shown.size(); ++i)
            out.push_back(shown[i] - shown[i - 1]);
        return out;
    }
};

TEST(FramePacing, WithoutVsyncFramesLandOnTheirDeadlinesWhateverTheyTookToDraw) {
    FakeRun run;
    // Drawing times from 1 to 12 ms, in no order.
    run.draw = [](int n) { return (1 + (n * 7) % 12) * kMs; };
    run.Start(false);
    run.Frames(3600);
    EXPECT_FALSE(run.pacer.Vsync());
    for (std::int64_t interval : run.Intervals(1)) {
        ASSERT_EQ(interval, kFrame);   // the present's own cost is the same every frame
    }
    // 60 seconds hold 60.0 frames a second.
    double seconds = (run.shown.back() - run.shown.front()) / 1e9;
    EXPECT_NEAR((run.shown.size() - 1) / seconds, 60.0, 0.01);
}

TEST(FramePacing, VsyncIsKeptWhereTheDisplayWaitsAndDroppedWhereItDoesNot) {
    struct Case {
        const char* name;
        bool vsyncWorks;
        std::int64_t refresh;
        std::function<std::int64_t(int)> draw;
        bool kept;
    } cases[] = {
        {"60 Hz display that waits", true, kFrame, [](int) { return 3 * kMs; }, true},
        {"60 Hz display that waits, some frames slow", true, kFrame,
         [](int n) { return (n % 9 == 0 ? 15 : 4) * kMs; }, true},
        {"vsync ignored, quick frames", false, kFrame, [](int) { return 3 * kMs; }, false},
        // Frames that take a refresh's length to draw look like a display
        // that waits, by their intervals alone.
        {"vsync ignored, every frame takes 16 ms", false, kFrame, [](int) { return 16 * kMs; }, false},
        {"vsync ignored, frames of 8 ms", false, kFrame, [](int) { return 8 * kMs; }, false},
        {"75 Hz display that waits", true, 1000000000LL / 75, [](int) { return 3 * kMs; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRun run;
        run.vsyncWorks = c.vsyncWorks;
        run.refresh = c.refresh;
        run.draw = c.draw;
        run.Start(true);
        EXPECT_TRUE(run.pacer.Vsync());   // on trial first
        run.Frames(600);
        EXPECT_EQ(run.pacer.Vsync(), c.kept);
        // Once judged, the pace is 60 frames a second either way.
        std::vector<std::int64_t> after = run.Intervals(200);
        double seconds = (run.shown.back() - run.shown[199]) / 1e9;
        EXPECT_NEAR(after.size() / seconds, 60.0, 0.5);
    }
}

TEST(FramePacing, ALongFrameDoesNotSwitchVsyncOn) {
    // Vsync judged absent; then frames of every length, including ones that
    // end just a refresh after the last: the pacer keeps its own deadline.
    FakeRun run;
    run.vsyncWorks = false;
    run.Start(true);
    run.Frames(100);
    ASSERT_FALSE(run.pacer.Vsync());
    std::vector<std::int64_t> lengths = {8, 16, 17, 16, 25, 8, 16, 17, 3, 3};
    run.draw = [&](int n) { return lengths[n % lengths.size()] * kMs; };
    run.Frames(300);
    EXPECT_FALSE(run.pacer.Vsync());
    for (bool asked : std::vector<bool>(run.vsync.begin() + 100, run.vsync.end())) ASSERT_FALSE(asked);
}

TEST(FramePacing, AfterAStallTheFramesComeEvenlyNotInABurst) {
    for (bool vsyncWorks : {false, true}) {
        SCOPED_TRACE(vsyncWorks ? "vsync kept" : "deadline");
        FakeRun run;
        run.vsyncWorks = vsyncWorks;
        run.Start(true);
        run.Frames(200);
        ASSERT_EQ(run.pacer.Vsync(), vsyncWorks);
        const std::size_t stalled = run.shown.size();
        run.draw = [stalled](int n) { return (n == static_cast<int>(stalled) ? 250 : 3) * kMs; };
        run.Frames(120);
        std::vector<std::int64_t> intervals = run.Intervals(stalled);
        EXPECT_GE(intervals.front(), 250 * kMs);   // the stall itself
        for (std::size_t i = 1; i < intervals.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_GE(intervals[i], kFrame - kMs / 2);
            ASSERT_LE(intervals[i], kFrame + kMs / 2);
        }
    }
}

TEST(FramePacing, TheFirstFrameShowsAtOnceAndALateFrameRestartsTheSchedule) {
    FakeRun run;
    run.Start(false);
    const std::int64_t started = run.now;
    run.draw = [](int n) { return (n == 0 ? 40 : n == 5 ? 22 : 2) * kMs; };
    run.Frames(10);
    // The first frame is not held back, though it took 40 ms.
    EXPECT_EQ(run.shown[0], started + 40 * kMs + run.presentCost);
    // The pace starts from the first frame.
    EXPECT_EQ(run.shown[1] - run.shown[0], kFrame);
    // Frame 5 is late by less than half a frame: the schedule holds, so the
    // frame after it comes sooner and the average stays at 60.
    std::vector<std::int64_t> intervals = run.Intervals(1);
    for (std::int64_t interval : intervals) EXPECT_GE(interval, kFrame / 2);
    EXPECT_LT(run.shown[6] - run.shown[5], kFrame);
    EXPECT_EQ(run.shown[9] - run.shown[1], 8 * kFrame);
    // A frame late by more than half a frame starts the schedule afresh.
    run.draw = [](int n) { return (n == 12 ? 26 : 2) * kMs; };
    run.Frames(10);
    EXPECT_GT(run.shown[12] - run.shown[11], kFrame + kFrame / 2);
    for (int n = 13; n < 20; ++n) EXPECT_EQ(run.shown[n] - run.shown[n - 1], kFrame) << n;
}

}   // namespace
