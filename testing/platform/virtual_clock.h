#pragma once

#include "platform/clock.h"

#include <map>
#include <tuple>

namespace vm {

// A clock for tests: time stands still until the test advances it, and due timers run in order
// of their due time (then of scheduling) with the clock set to that time, so a 600 s wait runs
// in microseconds and always the same way.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Date start = Date{800000000.0}) : wall_(start) {}

    Date now() const override { return wall_; }
    double uptime(Kind kind) const override {
        return kind == Kind::Continuous ? continuous_ : suspending_;
    }
    TimerId schedule(double seconds, Kind kind, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Lets `seconds` pass (all three clocks), running every timer that falls due on the way,
    // including timers those timers schedule.
    void advance(double seconds);
    // Runs what is due now (zero-delay timers, woken tasks) without moving time.
    void runDue() { advance(0); }
    // The machine sleeps: wall and continuous time pass, suspending time stands still.
    void sleepMachine(double seconds);
    // The user sets the wall clock; monotonic time is unaffected.
    void setNow(Date date) { wall_ = date; }

    std::size_t pendingTimers() const { return timers_.size(); }

private:
    struct Timer {
        Kind kind;
        double due;
        std::function<void()> fn;
    };
    // The earliest timer due by the targets, if any.
    bool nextDue(double targetSuspending, double targetContinuous, TimerId& id) const;
    void move(double delta, bool suspending);

    Date wall_;
    double suspending_ = 1000.0;
    double continuous_ = 1000.0;
    TimerId next_ = 0;
    std::map<TimerId, Timer> timers_;
};

} // namespace vm
