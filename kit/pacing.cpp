// The frame pace; see pacing.h for the rule.

#include "kit/pacing.h"

#include <algorithm>
#include <cstdlib>

namespace kitimpl {

namespace {

constexpr std::int64_t kMs = 1000000;
// How early a present is made while vsync is on: on trial it alternates, so
// a display that waits shows it by blocking for longer on the longer lead.
constexpr std::int64_t kTrialLeads[2] = {2 * kMs, 6 * kMs};
constexpr std::int64_t kKeptLead = 2 * kMs;

std::int64_t Median(std::vector<std::int64_t> values) {
    if (values.empty()) return 0;
    auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool NearFrame(std::int64_t interval) { return std::llabs(interval - FramePacer::kFrame) <= kMs / 2; }

}   // namespace

void FramePacer::Start(std::int64_t now, bool vsyncOnTrial) {
    state_ = vsyncOnTrial ? State::Trial : State::Off;
    deadline_ = now;
    lastEnded_ = now - kFrame;
    frames_ = 0;
    intervals_.clear();
    blocked_.clear();
    lead_.clear();
}

std::int64_t FramePacer::PresentAt() const {
    switch (state_) {
    case State::Trial: return lastEnded_ + kFrame - kTrialLeads[frames_ % 2];
    case State::Kept: return lastEnded_ + kFrame - kKeptLead;
    case State::Off: break;
    }
    return deadline_;
}

bool FramePacer::Judge() const {
    // The presents land a refresh apart...
    if (!NearFrame(Median(intervals_))) return false;
    // ...and each call waited out the lead it was given, whatever it was.
    int waited = 0, judged = 0;
    for (std::size_t i = 0; i < blocked_.size(); ++i) {
        if (lead_[i] < kMs) continue;   // drawn late: no lead to wait out
        ++judged;
        waited += std::llabs(blocked_[i] - lead_[i]) < kMs;
    }
    return judged * 2 >= static_cast<int>(blocked_.size()) && waited * 4 >= judged * 3;
}

void FramePacer::Presented(std::int64_t began, std::int64_t ended) {
    const std::int64_t interval = ended - lastEnded_;
    const std::int64_t lead = lastEnded_ + kFrame - began;
    lastEnded_ = ended;
    ++frames_;
    switch (state_) {
    case State::Trial:
        if (frames_ == 1) return;   // the first frame has no interval yet
        intervals_.push_back(interval);
        blocked_.push_back(ended - began);
        lead_.push_back(lead);
        if (static_cast<int>(intervals_.size()) < kTrialFrames) return;
        state_ = Judge() ? State::Kept : State::Off;
        intervals_.clear();
        deadline_ = ended + kFrame;
        return;
    case State::Kept:
        intervals_.push_back(interval);
        if (static_cast<int>(intervals_.size()) > kWatchFrames) intervals_.erase(intervals_.begin());
        if (static_cast<int>(intervals_.size()) == kWatchFrames && !NearFrame(Median(intervals_))) {
            state_ = State::Off;   // the display stopped holding presents at 60 Hz
            deadline_ = ended + kFrame;
        }
        return;
    case State::Off:
        // The first frame, or one more than half a frame late: the schedule
        // starts afresh from it rather than catching up.
        deadline_ = frames_ == 1 || began - deadline_ > kFrame / 2 ? began + kFrame : deadline_ + kFrame;
        return;
    }
}

}   // namespace kitimpl
