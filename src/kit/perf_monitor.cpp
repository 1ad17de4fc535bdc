/*
 * Turns animation spans and frame timestamps into log lines and metrics. begin() puts a span in
 * the tally and starts a frame clock if none is running; each tick enters PerfMonitor::frame(),
 * which lets the tally count it, logs the spans that have ended and stops the clock once none is
 * left. reportHang() reads the same tally, plus the last line the diagnostics observer delivered,
 * to say what was going on during a stall. The tally and that line have no lock, so their users
 * must share one thread.
 */
#include "kit/perf_monitor.h"

#include <algorithm>

namespace vm {
namespace {

// Floor for the frame period, so the divisions by it stay finite when a target timestamp equals or
// precedes its frame's timestamp.
constexpr double kShortestPeriod = 1.0 / 240.0;

} // namespace

// ---- FrameTally ----

void FrameTally::add(const QString& name, double now, double duration) {
    spans_.push_back(Span{name, now, now + duration, 0, 0, 0});
}

std::vector<FrameTally::Report> FrameTally::frame(double timestamp, double targetTimestamp) {
    const double period = std::max(kShortestPeriod, targetTimestamp - timestamp);
    // The first frame after an idle stretch has no predecessor to measure from, so it counts
    // nothing; a span that has already ended by then reports 0 frames.
    if (lastFrame_) {
        const double gap = timestamp - *lastFrame_;
        // At 60 Hz a gap of 50 ms is 3 periods, so 2 frames were missed; 20 ms rounds to 1 period
        // and misses none.
        const double k = std::round(gap / period); // halves away from zero
        const int missed = k >= 2 ? static_cast<int>(k) - 1 : 0;
        for (Span& span : spans_) {
            span.frames += 1;
            span.dropped += missed;
            span.worst = std::max(span.worst, gap);
        }
    }
    lastFrame_ = timestamp;

    std::vector<Report> reports;
    const double hz = 1.0 / period;
    // Ended spans move to the back, and stability keeps both groups in opening order. A span that
    // ends exactly at `timestamp` counts as ended.
    auto ended = std::stable_partition(spans_.begin(), spans_.end(),
                                       [&](const Span& s) { return s.ends > timestamp; });
    for (auto it = ended; it != spans_.end(); ++it) {
        const Span& s = *it;
        const int total = s.frames + s.dropped;
        // Whole percent, rounded down: 1 dropped beside 9 counted gives 10 and lags, 1 beside 10
        // gives 9 and does not. A single gap above 100 ms lags whatever the share.
        const int percent = total == 0 ? 0 : s.dropped * 100 / total;
        const bool lagged = percent >= 10 || s.worst > 0.1;
        const QString line = QStringLiteral("[perf] ") + s.name + u' ' +
                             (lagged ? QStringLiteral("LAGGED") : QStringLiteral("smooth")) +
                             QString::asprintf(": %d frames at %.0f Hz, %d dropped (%d%%), worst frame %.0f ms",
                                               s.frames, hz, s.dropped, percent, s.worst * 1000.0);
        Metric metric(Metric::Kind::frames, s.name, s.worst * 1000.0);
        metric.frames = s.frames;
        metric.dropped = s.dropped;
        metric.detail = QString::asprintf("%.0f Hz", hz);
        reports.push_back(Report{line, std::move(metric)});
    }
    spans_.erase(ended, spans_.end());
    // Otherwise the idle time before the next span would count as one huge gap.
    if (spans_.empty())
        lastFrame_.reset();
    return reports;
}

QString FrameTally::animating() const {
    if (spans_.empty())
        return QStringLiteral("none");
    QStringList names;
    for (const Span& s : spans_)
        names.append(s.name);
    std::sort(names.begin(), names.end());
    return names.join(QStringLiteral(" + "));
}

// ---- PerfMonitor ----

PerfMonitor& PerfMonitor::shared() {
    // Lives for the whole process, like its watchdog thread.
    static PerfMonitor* instance = new PerfMonitor(Diagnostics::shared(), Clock::system(),
                                                   [] { return FrameClock::forPrimaryScreen(Clock::system()); });
    return *instance;
}

PerfMonitor::PerfMonitor(Diagnostics& diagnostics, Clock& clock, FrameClockFactory makeFrameClock)
    : diagnostics_(diagnostics), clock_(clock), makeFrameClock_(std::move(makeFrameClock)) {
    diagnostics_.setEventObserver([this](const QString& line) { lastEvent_ = line; });
}

PerfMonitor::~PerfMonitor() {
    // The observer captures `this`, so it must not outlive the monitor.
    diagnostics_.setEventObserver(nullptr);
}

void PerfMonitor::begin(const QString& name, double duration) {
    tally_.add(name, clock_.uptime(), duration);
    if (isFrameClockRunning())
        return;
    // A stopped clock is replaced by a new one, not restarted. If the factory gives none, the span
    // stays in the tally and the next begin() tries again.
    link_ = makeFrameClock_ ? makeFrameClock_() : nullptr; // none without a screen
    if (link_)
        link_->start([this](double timestamp, double target) { frame(timestamp, target); });
}

void PerfMonitor::frame(double timestamp, double targetTimestamp) {
    for (FrameTally::Report& report : tally_.frame(timestamp, targetTimestamp))
        diagnostics_.log(report.line, QStringLiteral("me"), std::move(report.metric));
    // Stopped, not destroyed: this runs inside the clock's own callback.
    if (tally_.isEmpty() && link_)
        link_->stop();
}

void PerfMonitor::startHangWatchdog() {
    if (!watchdog_)
        watchdog_ = std::make_unique<HangWatchdog>([this](double seconds) { reportHang(seconds); },
                                                   HangWatchdog::Timing::fromEnvironment());
    watchdog_->start();
}

void PerfMonitor::reportHang(double seconds) {
    const QString animating = tally_.animating();
    const QString line = QString::asprintf("[perf] HANG main thread blocked %.0f ms", seconds * 1000.0) +
                         QStringLiteral(" · animating: ") + animating + QStringLiteral(" · last event: ") +
                         lastEvent_;
    Metric metric(Metric::Kind::hang, animating, seconds * 1000.0);
    metric.detail = lastEvent_;
    diagnostics_.log(line, QStringLiteral("me"), std::move(metric));
}

} // namespace vm
