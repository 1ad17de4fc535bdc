/*
 * Runs scheduled callbacks in virtual time: schedule() files each under the uptime it is due at,
 * and advance() moves both clocks to that moment before calling it.
 */
#include "manual_clock.h"

#include <algorithm>

namespace vm::test {

Clock::TimerId ManualClock::schedule(double seconds, Kind, std::function<void()> fn) {
    const TimerId id = ++next_;
    timers_.emplace(id, Timer{uptime_ + std::max(0.0, seconds), std::move(fn)});
    return id;
}

void ManualClock::advance(double seconds) {
    const double end = uptime_ + seconds;
    // The earliest timer is looked up afresh each round, so a callback may add or cancel timers,
    // and new ones due by the end still run.
    for (;;) {
        auto next = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
            return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first);
        });
        if (next == timers_.end() || next->second.due > end)
            break;
        const double step = next->second.due - uptime_;
        uptime_ = next->second.due;
        wall_ = wall_.adding(step);
        auto fn = std::move(next->second.fn);
        timers_.erase(next);
        fn();
    }
    wall_ = wall_.adding(end - uptime_);
    uptime_ = end;
}

} // namespace vm::test
