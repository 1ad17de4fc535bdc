#include "platform/hang_watchdog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <poll.h>
#include <sys/eventfd.h>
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

// The watchdog sleeps at the first look that finds no turn running or begun since the last one
// (half a pause, for looks that come a little early): each wake costs this machine about as much
// as a small frame, so a loop that takes a few events a second (the closed notch's heart, a check
// of the service) costs it two wakes per burst of turns rather than ten a second, while a loop
// busy on every frame keeps it looking without a wake from the main thread.
constexpr double kQuietLook = 0.5;

} // namespace

// On the main thread: sees every event the main thread takes. The first of a turn of the event
// loop notes the turn's start; the loop coming back to wait for more clears it. Nothing is posted
// and no system call made, except to wake a watchdog that fell asleep while the app was idle.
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
            watchdog_.turnStarted_.store(steadySeconds(), std::memory_order_relaxed);
            // Sequentially consistent with the thread's falling asleep: either it sees this turn,
            // or this sees it asleep and wakes it.
            watchdog_.turns_.fetch_add(1);
            if (watchdog_.asleep_.load() && watchdog_.asleep_.exchange(false)) {
                const quint64 one = 1;
                [[maybe_unused]] const auto written = ::write(watchdog_.wakeFd_, &one, sizeof one);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void turnEnded() {
        if (!armed_)
            return;
        armed_ = false;
        watchdog_.turnStarted_.store(0, std::memory_order_relaxed);
    }

    HangWatchdog& watchdog_;
    bool armed_ = true; // launching is work, until the loop first waits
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
    for (int fd : {wakeFd_, stopFd_})
        if (fd >= 0)
            ::close(fd);
}

void HangWatchdog::start() {
    if (thread_)
        return;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ >= 0 && QCoreApplication::instance()) {
        turnStarted_ = steadySeconds(); // launching is work, until the loop first waits
        sentinel_ = std::make_unique<Sentinel>(*this);
        QCoreApplication::instance()->installEventFilter(sentinel_.get());
    }
    thread_ = QThread::create([this] { run(); });
    thread_->setObjectName(QStringLiteral("Velmarin hang watchdog"));
    thread_->start(QThread::TimeCriticalPriority);
}

std::optional<double> HangWatchdog::probe(const ProbeSteps& steps, const Timing& timing, double awaySince) {
    const double t0 = std::min(awaySince, steps.now());
    steps.post();
    if (steps.wait(std::max(0.0, timing.probeTimeout - (steps.now() - t0))) || !steps.wait(-1))
        return std::nullopt;
    const double blocked = steps.now() - t0;
    if (blocked >= timing.ignoreFrom)
        return std::nullopt;
    return blocked;
}

std::optional<double> HangWatchdog::probeOnce(double awaySince) {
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
    return probe(steps, timing_, awaySince);
}

// Says whether to go on (false: stopping).
bool HangWatchdog::sleepUntilATurn(quint64 seenTurns) {
    asleep_.store(true);
    if (turns_.load() != seenTurns && asleep_.exchange(false))
        return true; // a turn began meanwhile; had the main thread seen us asleep, it wrote the fd
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    quint64 count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    return !stopping_;
}

void HangWatchdog::run() {
    quint64 seen = turns_.load();
    double lastTurn = steadySeconds();
    while (!stopping_) {
        pollfd stop{stopFd_, POLLIN, 0};
        if (::poll(&stop, 1, millis(timing_.pause)) != 0)
            return;
        const double now = steadySeconds();
        const double since = turnStarted_.load(std::memory_order_relaxed);
        const quint64 turns = turns_.load();
        if (since > 0 || turns != seen) {
            seen = turns;
            lastTurn = now;
        }
        if (since > 0 && now - since >= timing_.pause) {
            if (const std::optional<double> blocked = probeOnce(since)) {
                QMetaObject::invokeMethod(
                    &mainContext_, [this, seconds = *blocked] { report_(seconds); }, Qt::QueuedConnection);
            }
            seen = turns_.load();
            lastTurn = steadySeconds();
            continue;
        }
        // Without an application to watch, probing every pause is all there is.
        if (!sentinel_) {
            if (const std::optional<double> blocked = probeOnce(now)) {
                QMetaObject::invokeMethod(
                    &mainContext_, [this, seconds = *blocked] { report_(seconds); }, Qt::QueuedConnection);
            }
            continue;
        }
        if (now - lastTurn >= kQuietLook * timing_.pause) {
            if (!sleepUntilATurn(seen))
                return;
            seen = turns_.load();
            lastTurn = steadySeconds();
        }
    }
}

} // namespace vm
