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
// Watching costs the main thread no system call: the first event it takes in a turn of its event
// loop notes the time in an atomic, and the loop coming back to wait for more clears it. While
// the main thread takes events, the thread looks every `pause`, and probes (queues a probe on the
// main thread and waits for it) only a turn that has already kept the main thread from its queue
// for `pause`; the stall is measured from that turn's start. At the first look that finds no turn
// since the last, the thread sleeps until the main thread's next turn wakes it (one write, only
// then), so an idle app costs it no wakeups and a sparse one two per burst of turns.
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
    // The blocked time to report, measured from `awaySince` (when the main thread left its queue;
    // at the latest, when the probe is queued); none when the probe ran within the timeout counted
    // from then, the wait was given up, or the stall is long enough to be sleep.
    static std::optional<double> probe(const ProbeSteps& steps, const Timing& timing, double awaySince);

private:
    class Sentinel;
    void run();
    std::optional<double> probeOnce(double awaySince);
    bool sleepUntilATurn(quint64 seenTurns);

    Report report_;
    const Timing timing_;
    QObject mainContext_; // probes and reports are posted to it
    std::unique_ptr<Sentinel> sentinel_;
    int wakeFd_ = -1;   // event fd: the main thread's first turn after the thread fell asleep
    int stopFd_ = -1;   // event fd: wakes the thread to stop
    // Written by the main thread, read by the watchdog's.
    std::atomic<double> turnStarted_{0}; // when the current turn of the main loop began; 0 at its queue
    std::atomic<quint64> turns_{0};
    std::atomic<bool> asleep_{false};     // the thread waits for wakeFd_
    std::atomic<bool> stopping_{false};
    QThread* thread_ = nullptr;
};

} // namespace vm
