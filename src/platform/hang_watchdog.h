#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace vm {

// A thread that probes the main thread's event loop and reports every stall of at least
// `probeTimeout` (shorter than `ignoreFrom`: longer ones are sleep, not hangs). The report runs
// on the main thread after the stall. Stops (and joins) when destroyed.
//
// A main thread asleep in its event loop cannot hang, so the thread probes every `pause` only
// while the main thread takes events, and once that stops (half a second without one) it sleeps
// until an alarm: the first event the main thread takes in a turn of its event loop sets an
// alarm `pause` ahead, and the loop clears it when it comes back to wait for more. Only an alarm
// that rings (one turn kept the main thread away from its queue for `pause`) wakes the thread;
// an idle app costs it no wakeups. Either way a stall is probed at most `pause`
// after it began, as with probes every `pause`.
class HangWatchdog {
public:
    struct Timing {
        double probeTimeout = 0.25;
        double pause = 0.1; // how long the main thread may stay away from its queue unprobed
        double ignoreFrom = 30;
        // The default, or for a measuring run VELMARIN_HANG_MS=N: reports from N ms, probing
        // often enough (a fifth of that) to see stalls that short.
        static Timing fromEnvironment();
    };
    using Report = std::function<void(double blockedSeconds)>;

    // Construct on the main thread.
    explicit HangWatchdog(Report report, Timing timing);
    explicit HangWatchdog(Report report) : HangWatchdog(std::move(report), Timing{}) {}
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // Once; later calls do nothing. Launching counts as taking events.
    void start();

    // One probe of the main thread, on whatever clock and waits it is handed: `post` queues the
    // probe on the main thread, `wait(limit)` waits at most `limit` seconds for it to run (a
    // negative limit: without one) and says whether it ran (false without a limit: stopping).
    struct ProbeSteps {
        std::function<double()> now; // monotonic seconds
        std::function<void()> post;
        std::function<bool(double limit)> wait;
    };
    // The blocked time to report, measured from just before the probe was queued; none when the
    // probe ran within the timeout, the wait was given up, or the stall is long enough to be sleep.
    static std::optional<double> probe(const ProbeSteps& steps, const Timing& timing);

private:
    class Sentinel;
    void run();
    std::optional<double> probeOnce();

    Report report_;
    const Timing timing_;
    QObject mainContext_; // probes and reports are posted to it
    std::unique_ptr<Sentinel> sentinel_;
    int alarm_ = -1;    // timer fd: rings when a turn of the main loop has lasted `pause`
    int stopFd_ = -1;   // event fd: wakes the thread to stop
    std::atomic<double> lastEvent_{0}; // when the main thread last took an event (steady seconds)
    std::atomic<bool> stopping_{false};
    QThread* thread_ = nullptr;
};

} // namespace vm
