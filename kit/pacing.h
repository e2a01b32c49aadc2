// The frame pace of the window, apart from any clock or display so that tests
// can drive it with a fake one. Times are nanoseconds on a monotonic clock.
//
// Each frame is drawn, then held until its deadline, then presented, so the
// time a frame took to draw never shows on the screen. Deadlines are a
// sixtieth of a second apart; a frame that comes more than half a frame late
// starts the schedule afresh from its own present, so a stall is followed by
// an even pace, never by a burst of frames catching up.
//
// Vsync is only trusted on what the display is seen to do. While it is on
// trial, each frame is presented a little before its deadline (the lead
// varies from frame to frame); a display whose vsync really waits holds every
// present until its next refresh, so the presents land a refresh apart
// however early they were made, and each present call blocks for about the
// lead. Only when the middle of many such frames shows both is vsync kept;
// otherwise it is switched off for good and the deadline alone paces. One
// frame's length proves nothing: a frame that took 8 ms to draw looks like a
// wait but moves with the drawing, not with the display.
#pragma once

#include <cstdint>
#include <vector>

namespace kitimpl {

class FramePacer {
public:
    static constexpr std::int64_t kFrame = 1000000000LL / 60;
    static constexpr int kTrialFrames = 40;    // presents judged before vsync is kept
    static constexpr int kWatchFrames = 120;   // presents watched while vsync is kept

    // `vsyncOnTrial`: the presenter can wait for vsync and the display runs
    // at about 60 Hz. The first frame may show at once.
    void Start(std::int64_t now, bool vsyncOnTrial);

    // When the frame being finished should be presented.
    std::int64_t PresentAt() const;

    // The present call began at `began` and returned at `ended`.
    void Presented(std::int64_t began, std::int64_t ended);

    // Whether the presenter should wait for vsync from now on.
    bool Vsync() const { return state_ != State::Off; }
    bool OnTrial() const { return state_ == State::Trial; }

private:
    enum class State { Off, Trial, Kept };
    bool Judge() const;   // the recorded presents show a display that waits at 60 Hz

    State state_ = State::Off;
    std::int64_t deadline_ = 0;    // the next present, when vsync is off
    std::int64_t lastEnded_ = 0;   // the last present's return
    int frames_ = 0;
    std::vector<std::int64_t> intervals_;   // between present returns
    std::vector<std::int64_t> blocked_;     // how long each present call took
    std::vector<std::int64_t> lead_;        // how early each present was made
};

}   // namespace kitimpl
