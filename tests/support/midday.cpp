#include "support/midday.h"

#include "platform/clock.h"

#include <cmath>

namespace vm::test {

int middayOffsetHours(Date now) {
    const qint64 unixSeconds = static_cast<qint64>(std::floor(now.toUnix()));
    const int utcHour = static_cast<int>(((unixSeconds % 86400) + 86400) % 86400 / 3600);
    // 12 - utcHour lies in -11..12, all of which the tz database names as Etc/GMT zones.
    return 12 - utcHour;
}

QTimeZone middayZone(Date now) {
    return QTimeZone(middayOffsetHours(now) * 3600);
}

QString middayTz(Date now) {
    const int east = middayOffsetHours(now);
    // The Etc zones count the other way round: Etc/GMT-5 is UTC+5.
    if (east == 0)
        return QStringLiteral("Etc/GMT");
    return QStringLiteral("Etc/GMT%1%2").arg(east > 0 ? u'-' : u'+').arg(std::abs(east));
}

QTimeZone middayZone() {
    return middayZone(Clock::system().now());
}

QString middayTz() {
    return middayTz(Clock::system().now());
}

} // namespace vm::test
