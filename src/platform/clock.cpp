#include "platform/clock.h"

#include "platform/boot_timers.h"

#include <QCoreApplication>
#include <QTimer>
#include <QPointer>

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
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        const double ms = seconds <= 0 ? 0.0 : seconds * 1000.0;
        timer->setInterval(ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms));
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
        if (!triedBootTimers_) {
            triedBootTimers_ = true;
            try {
                bootTimers_ = std::make_unique<BootTimers>();
            } catch (const std::exception& e) {
                qWarning("continuous timers fall back to the monotonic clock: %s", e.what());
            }
        }
        return bootTimers_.get();
    }

    TimerId next_ = 0;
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
