#pragma once

#include "platform/clock.h"
#include "platform/frame_clock.h"
#include "store/diagnostics.h"
#include "store/metric.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace vm {

// The frame arithmetic of the monitor, free of clocks and threads: open spans, frames counted
// from successive frame timestamps, and the report of each span that has ended.
class FrameTally {
public:
    struct Span {
        QString name;
        double started = 0; // seconds, monotonic
        double ends = 0;
        int frames = 0;
        int dropped = 0;
        double worst = 0; // longest gap between two frames, seconds
    };
    struct Report {
        QString line; // "[perf] ..." for the log
        Metric metric;
    };

    // Opens a span; spans with the same name are separate spans.
    void add(const QString& name, double now, double duration);
    // One frame: counts it into every open span, then reports (and removes) the spans that have
    // ended by `timestamp`, in the order they were opened. When the last span is gone the next
    // frame starts counting afresh.
    std::vector<Report> frame(double timestamp, double targetTimestamp);

    bool isEmpty() const { return spans_.empty(); }
    const std::vector<Span>& spans() const { return spans_; }
    // "none", or the open spans' names sorted and joined by " + ".
    QString animating() const;

private:
    std::vector<Span> spans_;
    std::optional<double> lastFrame_;
};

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

// The process-wide monitor of animation smoothness and main-thread hangs. Views announce each
// animation as a span of known length; while spans are open a frame clock counts frames and late
// frames, and each span reports one "[perf]" line with a frames Metric when it ends. The hang
// watchdog reports stalls with the open spans and the last logged event. Main thread only.
class PerfMonitor {
public:
    using FrameClockFactory = std::function<std::unique_ptr<FrameClock>()>;

    static PerfMonitor& shared();

    // Listens to `diagnostics` for the last event and logs to it; `clock` gives the media time
    // (uptime) that spans start on; `makeFrameClock` may return none (no screen).
    PerfMonitor(Diagnostics& diagnostics, Clock& clock, FrameClockFactory makeFrameClock);
    ~PerfMonitor();
    PerfMonitor(const PerfMonitor&) = delete;
    PerfMonitor& operator=(const PerfMonitor&) = delete;

    // Opens a span `name` of `duration` seconds; it ends by time, never by hand.
    void begin(const QString& name, double duration);
    // The frame clock's callback.
    void frame(double timestamp, double targetTimestamp);
    QString animating() const { return tally_.animating(); }
    bool isFrameClockRunning() const { return link_ && link_->isRunning(); }

    // Starts the watchdog thread once; the app calls it at launch, never under a test host.
    void startHangWatchdog();
    // The hang report: one "[perf] HANG" line with a hang Metric.
    void reportHang(double seconds);

    const QString& lastEvent() const { return lastEvent_; }
    void setLastEvent(const QString& line) { lastEvent_ = line; }

private:
    Diagnostics& diagnostics_;
    Clock& clock_;
    FrameClockFactory makeFrameClock_;
    FrameTally tally_;
    std::unique_ptr<FrameClock> link_;
    QString lastEvent_;
    std::unique_ptr<HangWatchdog> watchdog_;
};

} // namespace vm
