#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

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

} // namespace
} // namespace vm
