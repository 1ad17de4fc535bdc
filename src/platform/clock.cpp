#include "platform/clock.h"

#include "platform/boot_timers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <ctime>
#include <exception>
#include <memory>
#include <unordered_map>

namespace vm {
namespace {

double readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int clampedMs(double seconds) {
    const double ms = seconds <= 0 ? 0.0 : seconds * 1000.0;
    return ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

// The main thread's monotonic timers, as Qt timers of one object: one that fires or is cancelled
// leaves nothing behind. (A QTimer per wait had to be deleted later, which posted an event and
// cost the loop one more wake and turn for every timer: every frame woken from a rest.)
class TimerHost final : public QObject {
public:
    int start(int ms, std::function<void()> fn) {
        const int id = startTimer(ms, Qt::PreciseTimer);
        if (id)
            waiting_.emplace(id, std::move(fn));
        return id;
    }
    void stop(int id) {
        if (waiting_.erase(id))
            killTimer(id);
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        const int id = event->timerId();
        killTimer(id);
        auto it = waiting_.find(id);
        if (it == waiting_.end())
            return;
        const std::function<void()> fn = std::move(it->second);
        waiting_.erase(it);
        fn();
    }

private:
    std::unordered_map<int, std::function<void()>> waiting_;
};

class SystemClock final : public Clock {
public:
    Date now() const override {
        return Date::fromUnix(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    }

    double uptime(Kind kind) const override {
        return readClock(kind == Kind::Continuous ? CLOCK_BOOTTIME : CLOCK_MONOTONIC);
    }

    TimerId schedule(double seconds, Kind kind, std::function<void()> fn) override {
        const TimerId id = ++next_;
        if (kind == Kind::Continuous) {
            if (BootTimers* boot = bootTimers()) {
                boot_.emplace(id, boot->schedule(seconds, [this, id, fn = std::move(fn)] {
                    boot_.erase(id);
                    fn();
                }));
                return id;
            }
        }
        if (TimerHost* host = timerHost(); host && QThread::currentThread() == host->thread()) {
            const int timer = host->start(clampedMs(seconds), [this, id, fn = std::move(fn)] {
                hosted_.erase(id);
                fn();
            });
            if (timer) // (none when Qt has no timer to give: a QTimer would not fire either)
                hosted_.emplace(id, timer);
            return id;
        }
        // Elsewhere than the main thread, a timer of that thread's own.
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(clampedMs(seconds));
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            timers_.erase(id);
            timer->deleteLater();
            fn();
        });
        timers_.emplace(id, timer);
        timer->start();
        return id;
    }

    void cancel(TimerId id) override {
        if (auto h = hosted_.find(id); h != hosted_.end()) {
            if (timerHost_)
                timerHost_->stop(h->second);
            hosted_.erase(h);
            return;
        }
        if (auto b = boot_.find(id); b != boot_.end()) {
            bootTimers_->cancel(b->second);
            boot_.erase(b);
            return;
        }
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        if (it->second) {
            it->second->stop();
            it->second->deleteLater();
        }
        timers_.erase(it);
    }

private:
    // Continuous timers run on boot time; without a timerfd they fall back to Qt's timers,
    // which stop while the machine sleeps.
    BootTimers* bootTimers() {
        // The fd is watched by the event loop, which needs the application first.
        if (!triedBootTimers_ && QCoreApplication::instance()) {
            triedBootTimers_ = true;
            try {
                bootTimers_ = std::make_unique<BootTimers>();
            } catch (const std::exception& e) {
                qWarning("continuous timers fall back to the monotonic clock: %s", e.what());
            }
        }
        return bootTimers_.get();
    }

    // Made on the main thread with the application, and gone with it.
    TimerHost* timerHost() {
        if (!timerHost_ && !triedTimerHost_ && QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            triedTimerHost_ = true;
            timerHost_ = new TimerHost;
            timerHost_->setParent(QCoreApplication::instance());
        }
        return timerHost_;
    }

    TimerId next_ = 0;
    QPointer<TimerHost> timerHost_;
    bool triedTimerHost_ = false;
    std::unordered_map<TimerId, int> hosted_;
    std::unordered_map<TimerId, QPointer<QTimer>> timers_;
    bool triedBootTimers_ = false;
    std::unique_ptr<BootTimers> bootTimers_;
    std::unordered_map<TimerId, BootTimers::Id> boot_;
};

} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace vm
