#pragma once

#include "platform/clock.h"

#include <map>

namespace vm::test {

// A clock that only moves when told: advance() runs the timers that fall due, in order, each at
// its own moment. The wall clock can also jump on its own (setNow), as a user changing the time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{800000000.0}) : wall_(start) {}

    Date now() const override { return wall_; }
    double uptime(Kind) const override { return uptime_; }
    TimerId schedule(double seconds, Kind kind, std::function<void()> fn) override;
    void cancel(TimerId id) override { timers_.erase(id); }

    void advance(double seconds);
    void setNow(Date wall) { wall_ = wall; }
    int pendingTimers() const { return static_cast<int>(timers_.size()); }

private:
    struct Timer {
        double due;
        std::function<void()> fn;
    };
    Date wall_;
    double uptime_ = 1000.0;
    TimerId next_ = 0;
    std::map<TimerId, Timer> timers_;
};

} // namespace vm::test
