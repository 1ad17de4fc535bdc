#pragma once

// One-shot timers on CLOCK_BOOTTIME, which keeps counting while the machine is suspended (Qt's
// timers run on CLOCK_MONOTONIC, which stops): a wait of an hour that spans a night asleep ends
// on waking, not an hour after it. One timerfd, armed at the earliest deadline, watched by the
// event loop of the thread that made it.

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace vm {

class BootTimers {
public:
    using Id = quint64;

    // Throws std::system_error when the kernel gives no timerfd.
    BootTimers();
    ~BootTimers();
    BootTimers(const BootTimers&) = delete;
    BootTimers& operator=(const BootTimers&) = delete;

    // Calls fn once after `seconds` of boot time (negative counts as zero), from the event
    // loop, never inside schedule(). Timers due together run in order of deadline, then of
    // scheduling.
    Id schedule(double seconds, std::function<void()> fn);
    // Cancelling an unknown or already fired timer does nothing.
    void cancel(Id id);
    std::size_t pending() const { return timers_.size(); }

    // The timerfd, for looking at how it is armed.
    int fd() const { return fd_; }
    // Boot time now, in nanoseconds.
    static qint64 nowNs();

private:
    struct Timer {
        qint64 deadline;
        std::function<void()> fn;
    };
    void arm();
    void fire();

    int fd_ = -1;
    qint64 armedAt_ = 0; // the deadline the fd is armed at (boot-time ns), 0 while disarmed
    std::unique_ptr<QSocketNotifier> notifier_;
    Id next_ = 0;
    std::map<Id, Timer> timers_;
};

} // namespace vm
