#include "platform/hang_watchdog.h"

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

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int millis(double seconds) { return static_cast<int>(std::ceil(seconds * 1000.0)); }

// How long after the main thread's last event the watchdog keeps probing every pause before it
// sleeps until an alarm (shorter than the app's one-second timers, so an idle app lets it sleep).
constexpr double kBusyWindow = 0.5;

} // namespace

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

} // namespace vm
