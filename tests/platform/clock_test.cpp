#include "platform/boot_timers.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <ctime>
#include <string>
#include <vector>

namespace vm {
namespace {

TEST(SystemClock, ReferenceDateIsTwoThousandOne) {
    const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(Date::fromQDateTime(ref).seconds, 0.0);
    EXPECT_EQ(Date{0}.toQDateTime(), ref);
    const double unixNow = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    EXPECT_NEAR(Clock::system().now().toUnix(), unixNow, 5.0);
}

TEST(SystemClock, CancelledTimerNeverFires) {
    auto& clock = Clock::system();
    bool fired = false, other = false;
    const auto id = clock.schedule(0.0, Clock::Kind::Suspending, [&] { fired = true; });
    clock.schedule(0.0, Clock::Kind::Suspending, [&] { other = true; });
    clock.cancel(id);
    QElapsedTimer t;
    t.start();
    while (!other && t.elapsed() < 2000)
        QCoreApplication::processEvents();
    EXPECT_TRUE(other);
    EXPECT_FALSE(fired);
}

// A timer that fired or was cancelled leaves nothing for the event loop to do after it: no object
// to delete later, whose posted event would wake the loop for one more turn after every timer (a
// turn for every frame the heart takes after a rest).
TEST(SystemClock, TimersLeaveNoPostedWorkBehind) {
    struct DeferredDeletes : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            seen += e->type() == QEvent::DeferredDelete;
            return false;
        }
    } deletes;
    QCoreApplication::processEvents();
    qApp->installEventFilter(&deletes);
    auto& clock = Clock::system();
    int fired = 0;
    const auto cancelled = clock.schedule(0.0, Clock::Kind::Suspending, [&] { fired += 100; });
    clock.schedule(0.0, Clock::Kind::Suspending, [&] { ++fired; });
    clock.schedule(0.005, Clock::Kind::Suspending, [&] { ++fired; });
    clock.cancel(cancelled);
    QElapsedTimer t;
    t.start();
    while (fired < 2 && t.elapsed() < 2000)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qApp->removeEventFilter(&deletes);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(deletes.seen, 0);
}

// How the kernel says the timerfd is armed: its clock and the time left, from fdinfo.
struct Armed {
    int clockId = -1;
    double left = -1; // seconds
};
Armed armed(int fd) {
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    Armed out;
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("clockid:"))
            out.clockId = line.mid(8).trimmed().toInt();
        // "it_value: (12, 345678)"
        if (line.startsWith("it_value:")) {
            const QList<QByteArray> parts = line.mid(line.indexOf('(') + 1).chopped(1).split(',');
            if (parts.size() == 2)
                out.left = parts[0].trimmed().toDouble() + parts[1].trimmed().toDouble() / 1e9;
        }
    }
    return out;
}

// Runs the event loop until `done` holds (an event-driven wait: the guard only ends a hang).
template <class Pred>
bool runUntil(Pred done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// The source of the real clock's continuous timers: one timerfd on the boot clock, which keeps
// counting through a suspend, armed at the earliest deadline and re-armed as timers come and go.
TEST(BootTimers, ArmsTheBootClockAtTheEarliestDeadline) {
    BootTimers timers;
    EXPECT_EQ(armed(timers.fd()).clockId, CLOCK_BOOTTIME);
    EXPECT_EQ(armed(timers.fd()).left, 0); // nothing waits: disarmed

    const auto far = timers.schedule(3600, [] {});
    EXPECT_NEAR(armed(timers.fd()).left, 3600, 5);
    const auto nearer = timers.schedule(600, [] {});
    EXPECT_NEAR(armed(timers.fd()).left, 600, 5);
    timers.cancel(nearer);
    EXPECT_NEAR(armed(timers.fd()).left, 3600, 5);
    timers.cancel(far);
    EXPECT_EQ(armed(timers.fd()).left, 0);
    EXPECT_EQ(timers.pending(), 0u);
}

TEST(BootTimers, FireInOrderFromTheEventLoopAndCancelledOnesNever) {
    BootTimers timers;
    std::vector<std::string> log;
    timers.schedule(0.3, [&] { log.push_back("late"); });
    const auto cancelled = timers.schedule(0.1, [&] { log.push_back("cancelled"); });
    timers.schedule(-1, [&] {
        log.push_back("now");
        // One scheduled from a callback runs on a later turn, not inside this one.
        timers.schedule(0, [&] { log.push_back("from a callback"); });
        log.push_back("after scheduling");
    });
    timers.schedule(0.2, [&] { log.push_back("middle"); });
    timers.cancel(cancelled);
    EXPECT_TRUE(log.empty()); // never inside schedule()
    ASSERT_TRUE(runUntil([&] { return timers.pending() == 0; }));
    EXPECT_EQ(log, (std::vector<std::string>{"now", "after scheduling", "from a callback", "middle", "late"}));
}

// The real clock hands continuous timers to the boot clock and cancels them there.
TEST(SystemClock, ContinuousTimersFireAndCancel) {
    auto& clock = Clock::system();
    bool fired = false, cancelledFired = false;
    const auto id = clock.schedule(0.01, Clock::Kind::Continuous, [&] { cancelledFired = true; });
    clock.schedule(0.02, Clock::Kind::Continuous, [&] { fired = true; });
    clock.cancel(id);
    EXPECT_TRUE(runUntil([&] { return fired; }));
    EXPECT_FALSE(cancelledFired);
}

} // namespace
} // namespace vm
