#include "kit/perf_monitor.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>

namespace vm {
namespace {

constexpr double kShortestPeriod = 1.0 / 240.0;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int millis(double seconds) { return static_cast<int>(std::ceil(seconds * 1000.0)); }

// How long after the main thread's last event the watchdog keeps probing every pause before it
// sleeps until an alarm (shorter than the app's one-second timers, so an idle app lets it sleep).
constexpr double kBusyWindow = 0.5;

} // namespace

// ---- FrameTally ----

void FrameTally::add(const QString& name, double now, double duration) {
    spans_.push_back(Span{name, now, now + duration, 0, 0, 0});
}

std::vector<FrameTally::Report> FrameTally::frame(double timestamp, double targetTimestamp) {
    const double period = std::max(kShortestPeriod, targetTimestamp - timestamp);
    if (lastFrame_) {
        const double gap = timestamp - *lastFrame_;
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
    auto ended = std::stable_partition(spans_.begin(), spans_.end(),
                                       [&](const Span& s) { return s.ends > timestamp; });
    for (auto it = ended; it != spans_.end(); ++it) {
        const Span& s = *it;
        const int total = s.frames + s.dropped;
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

// ---- HangWatchdog ----

// On the main thread: sees every event the main thread takes. The first of a turn of the event
// loop sets the alarm `pause` ahead; the loop coming back to wait for more clears it. Nothing is
// posted, so watching costs a turn two system calls and no extra turn.
class HangWatchdog::Sentinel : public QObject {
public:
    explicit Sentinel(HangWatchdog& watchdog) : watchdog_(watchdog) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Sentinel::turnEnded,
                    Qt::DirectConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The watchdog's own probes and reports are no work of the app's.
        if (!armed_ && watched != &watchdog_.mainContext_) {
            armed_ = true;
            watchdog_.lastEvent_.store(steadySeconds(), std::memory_order_relaxed);
            setAlarm(watchdog_.timing_.pause);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void turnEnded() {
        if (!armed_)
            return;
        armed_ = false;
        setAlarm(0); // clears a ring the thread has not read yet, too
    }

    void setAlarm(double seconds) {
        itimerspec spec{};
        if (seconds > 0) {
            const auto ns = static_cast<long long>(std::ceil(seconds * 1e9));
            spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
            spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        ::timerfd_settime(watchdog_.alarm_, 0, &spec, nullptr);
    }

    HangWatchdog& watchdog_;
    bool armed_ = false;
};

HangWatchdog::Timing HangWatchdog::Timing::fromEnvironment() {
    Timing timing;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VELMARIN_HANG_MS", &ok);
    if (ok && ms > 0) {
        timing.probeTimeout = ms / 1000.0;
        timing.pause = std::min(timing.pause, timing.probeTimeout / 5);
    }
    return timing;
}

HangWatchdog::HangWatchdog(Report report, Timing timing) : report_(std::move(report)), timing_(timing) {}

HangWatchdog::~HangWatchdog() {
    if (thread_) {
        stopping_ = true;
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
        thread_->wait();
        delete thread_;
    }
    sentinel_.reset(); // leaves the application's filters
    for (int fd : {alarm_, stopFd_})
        if (fd >= 0)
            ::close(fd);
}

void HangWatchdog::start() {
    if (thread_)
        return;
    lastEvent_ = steadySeconds(); // launching is work
    alarm_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (alarm_ >= 0 && QCoreApplication::instance()) {
        sentinel_ = std::make_unique<Sentinel>(*this);
        QCoreApplication::instance()->installEventFilter(sentinel_.get());
    }
    thread_ = QThread::create([this] { run(); });
    thread_->setObjectName(QStringLiteral("Velmarin hang watchdog"));
    thread_->start(QThread::TimeCriticalPriority);
}

std::optional<double> HangWatchdog::probe(const ProbeSteps& steps, const Timing& timing) {
    const double t0 = steps.now();
    steps.post();
    if (steps.wait(timing.probeTimeout) || !steps.wait(-1))
        return std::nullopt;
    const double blocked = steps.now() - t0;
    if (blocked >= timing.ignoreFrom)
        return std::nullopt;
    return blocked;
}

std::optional<double> HangWatchdog::probeOnce() {
    const int pollMs = 100; // how often a long wait looks whether the watchdog is stopping
    auto answered = std::make_shared<QSemaphore>(0);
    const ProbeSteps steps{
        steadySeconds,
        [&] { QMetaObject::invokeMethod(&mainContext_, [answered] { answered->release(); }, Qt::QueuedConnection); },
        [&](double limit) {
            if (limit >= 0)
                return answered->tryAcquire(1, millis(limit));
            while (!answered->tryAcquire(1, pollMs)) {
                if (stopping_)
                    return false;
            }
            return true;
        },
    };
    return probe(steps, timing_);
}

void HangWatchdog::run() {
    while (!stopping_) {
        if (const std::optional<double> blocked = probeOnce()) {
            QMetaObject::invokeMethod(
                &mainContext_, [this, seconds = *blocked] { report_(seconds); }, Qt::QueuedConnection);
        }
        // While the main thread keeps taking events, a probe every pause; without an alarm to
        // wait for (no timer fd, or no application to watch), always.
        if (!sentinel_ || steadySeconds() - lastEvent_.load(std::memory_order_relaxed) < kBusyWindow) {
            pollfd stop{stopFd_, POLLIN, 0};
            if (::poll(&stop, 1, millis(timing_.pause)) != 0)
                return;
            continue;
        }
        // Asleep until a turn of the main loop has lasted `pause`, or until told to stop.
        for (;;) {
            pollfd fds[2] = {{alarm_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (stopping_)
                return;
            quint64 rings = 0;
            // A ring the main thread cleared in between reads as none.
            if ((fds[0].revents & POLLIN) && ::read(alarm_, &rings, sizeof rings) == sizeof rings && rings > 0)
                break;
        }
    }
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
    diagnostics_.setEventObserver(nullptr);
}

void PerfMonitor::begin(const QString& name, double duration) {
    tally_.add(name, clock_.uptime(), duration);
    if (isFrameClockRunning())
        return;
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
