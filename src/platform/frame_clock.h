#pragma once

#include "platform/clock.h"

#include <functional>
#include <memory>

namespace vm {

// Calls back once per display frame while running, on the main thread. `timestamp` is when the
// frame was due and `targetTimestamp` when the next one is due, both in Clock::uptime() seconds
// (suspending, monotonic), so their difference is the display's frame period.
class FrameClock {
public:
    using Callback = std::function<void(double timestamp, double targetTimestamp)>;

    virtual ~FrameClock() = default;
    // Starting a running clock replaces its callback.
    virtual void start(Callback onFrame) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // A clock ticking at the primary screen's refresh rate on `clock`'s monotonic time; none
    // when there is no screen.
    static std::unique_ptr<FrameClock> forPrimaryScreen(Clock& clock);
};

} // namespace vm
