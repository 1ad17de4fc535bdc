#include "testing/platform/virtual_clock.h"

#include <algorithm>

namespace vm {

Clock::TimerId VirtualClock::schedule(double seconds, Kind kind, std::function<void()> fn) {
    const TimerId id = ++next_;
    const double base = kind == Kind::Continuous ? continuous_ : suspending_;
    timers_.emplace(id, Timer{kind, base + std::max(0.0, seconds), std::move(fn)});
    return id;
}

void VirtualClock::cancel(TimerId id) { timers_.erase(id); }

bool VirtualClock::nextDue(double targetSuspending, double targetContinuous, TimerId& id) const {
    bool found = false;
    double best = 0;
    for (const auto& [tid, t] : timers_) {
        const bool continuous = t.kind == Kind::Continuous;
        // A nanosecond of slack: steps like 0.1 + 0.1 + 0.1 must reach a 0.3 s timer.
        if (t.due > (continuous ? targetContinuous : targetSuspending) + 1e-9)
            continue;
        const double d = t.due - (continuous ? continuous_ : suspending_);
        // Ids grow with scheduling order, so the first of equal deltas is the earliest scheduled.
        if (!found || d < best) {
            found = true;
            id = tid;
            best = d;
        }
    }
    return found;
}

void VirtualClock::move(double delta, bool suspending) {
    if (delta <= 0)
        return;
    wall_ = wall_.adding(delta);
    continuous_ += delta;
    if (suspending)
        suspending_ += delta;
}

void VirtualClock::advance(double seconds) {
    seconds = std::max(0.0, seconds);
    const double targetSuspending = suspending_ + seconds;
    const double targetContinuous = continuous_ + seconds;
    const Date targetWall = wall_.adding(seconds);
    TimerId id = 0;
    while (nextDue(targetSuspending, targetContinuous, id)) {
        auto timer = std::move(timers_.at(id));
        timers_.erase(id);
        // Land exactly on the timer's due time on its own timeline; move the others alike.
        const bool continuous = timer.kind == Kind::Continuous;
        const double delta = timer.due - (continuous ? continuous_ : suspending_);
        if (delta > 0) {
            wall_ = wall_.adding(delta);
            continuous_ = continuous ? timer.due : continuous_ + delta;
            suspending_ = continuous ? suspending_ + delta : timer.due;
        }
        timer.fn();
    }
    wall_ = targetWall;
    suspending_ = targetSuspending;
    continuous_ = targetContinuous;
}

void VirtualClock::sleepMachine(double seconds) {
    // Continuous timers that fall due during the sleep fire when the machine wakes.
    move(seconds, false);
}

} // namespace vm
