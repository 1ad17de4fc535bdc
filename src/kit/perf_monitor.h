#pragma once

#include "platform/clock.h"
#include "platform/frame_clock.h"
#include "platform/hang_watchdog.h"
#include "store/diagnostics.h"
#include "store/metric.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
