#include "platform/virtual_clock.h"

#include <algorithm>

namespace vm {

Clock::TimerId VirtualClock::schedule(double seconds, Kind kind, std::function<void()> fn) {
    const TimerId id = ++next_;
    const double base = kind == Kind::Continuous ? continuous_ : suspending_;
    timers_.emplace(id, Timer{kind, base + std::max(0.0, seconds), std::move(fn)});
    return id;
}

void VirtualClock::cancel(TimerId id) { timers_.erase(id); }

bool VirtualClock::nextDue(double limit, TimerId& id, double& delta) const {
    bool found = false;
    for (const auto& [tid, t] : timers_) {
        const double d = t.due - (t.kind == Kind::Continuous ? continuous_ : suspending_);
        // Ids grow with scheduling order, so the first of equal deltas is the earliest scheduled.
        if (d <= limit && (!found || d < delta)) {
            found = true;
            id = tid;
            delta = d;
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
    double remaining = std::max(0.0, seconds);
    TimerId id = 0;
    double delta = 0;
    while (nextDue(remaining, id, delta)) {
        move(delta, true);
        remaining -= std::max(0.0, delta);
        auto fn = std::move(timers_.at(id).fn);
        timers_.erase(id);
        fn();
    }
    move(remaining, true);
}

void VirtualClock::sleepMachine(double seconds) {
    // Continuous timers that fall due during the sleep fire when the machine wakes.
    move(seconds, false);
}

} // namespace vm
