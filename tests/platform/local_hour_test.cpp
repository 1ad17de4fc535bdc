// The zones the real-clock tests pin their local hour with: every wanted hour at every UTC hour,
// read back through the tz database the way a child process given TZ reads it.

#include "support/local_hour.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace vm::test {
namespace {

TEST(LocalHour, EveryHourIsReachedFromEveryUtcHourByZoneAndByTzName) {
    const QDateTime midnightUtc(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC);
    for (int utcHour = 0; utcHour < 24; ++utcHour) {
        const QDateTime utc = midnightUtc.addSecs(utcHour * 3600 + 59 * 60);
        const Date now = Date::fromQDateTime(utc);
        for (int hour = 0; hour < 24; ++hour) {
            EXPECT_EQ(utc.toTimeZone(zoneAtHour(hour, now)).time().hour(), hour) << utcHour << " → " << hour;
            const QTimeZone named(tzAtHour(hour, now).toLatin1());
            ASSERT_TRUE(named.isValid()) << tzAtHour(hour, now).toStdString();
            EXPECT_EQ(utc.toTimeZone(named).time().hour(), hour) << tzAtHour(hour, now).toStdString();
        }
    }
}

} // namespace
} // namespace vm::test
