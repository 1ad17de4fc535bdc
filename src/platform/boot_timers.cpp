#include "platform/boot_timers.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/timerfd.h>
#include <unistd.h>

namespace vm {

namespace {
constexpr qint64 kNsPerSecond = 1000000000;
} // namespace

qint64 BootTimers::nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

BootTimers::BootTimers() {
    fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_create(CLOCK_BOOTTIME)");
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { fire(); });
}

BootTimers::~BootTimers() {
    // At exit, after the application (and its event dispatcher) is gone, the notifier is left.
    if (!QCoreApplication::instance())
        (void)notifier_.release();
    notifier_.reset();
    ::close(fd_);
}

BootTimers::Id BootTimers::schedule(double seconds, std::function<void()> fn) {
    // A year at most: far enough for any wait, and no overflow of the nanoseconds.
    const double clamped = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, 365.0 * 86400);
    const Id id = ++next_;
    timers_.emplace(id, Timer{nowNs() + qint64(std::llround(clamped * 1e9)), std::move(fn)});
    arm();
    return id;
}

void BootTimers::cancel(Id id) {
    if (timers_.erase(id))
        arm();
}

// Arms the fd at the earliest deadline (absolute, so one already past fires at once), or
// disarms it when nothing waits.
void BootTimers::arm() {
    qint64 at = 0;
    if (!timers_.empty()) {
        const auto earliest = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
            return a.second.deadline < b.second.deadline;
        });
        // Zero would disarm: a deadline at the origin is one nanosecond later.
        at = std::max<qint64>(earliest->second.deadline, 1);
    }
    // Scheduling or cancelling a later timer leaves the earliest deadline as it was: the fd is
    // already armed right (a system call saved on every request's timeout).
    if (at == armedAt_)
        return;
    armedAt_ = at;
    itimerspec spec{};
    spec.it_value.tv_sec = time_t(at / kNsPerSecond);
    spec.it_value.tv_nsec = long(at % kNsPerSecond);
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void BootTimers::fire() {
    quint64 expirations = 0;
    while (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    // A one-shot timerfd that rang is disarmed.
    armedAt_ = 0;
    const qint64 now = nowNs();
    std::vector<std::pair<qint64, Id>> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.deadline <= now)
            due.emplace_back(timer.deadline, id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& entry : due) {
        // An earlier callback may have cancelled this one.
        auto it = timers_.find(entry.second);
        if (it == timers_.end())
            continue;
        std::function<void()> fn = std::move(it->second.fn);
        timers_.erase(it);
        fn();
    }
    arm();
}

} // namespace vm
