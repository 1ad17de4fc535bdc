#include "support/local_hour.h"

#include <cmath>

namespace vm::test {

int offsetHoursFor(int hour, Date now) {
    const qint64 unixSeconds = static_cast<qint64>(std::floor(now.toUnix()));
    const int utcHour = static_cast<int>(((unixSeconds % 86400) + 86400) % 86400 / 3600);
    // Into -11..12, all of which the tz database names as Etc/GMT zones.
    return ((hour - utcHour + 11) % 24 + 24) % 24 - 11;
}

QTimeZone zoneAtHour(int hour, Date now) {
    return QTimeZone(offsetHoursFor(hour, now) * 3600);
}

QString tzAtHour(int hour, Date now) {
    const int east = offsetHoursFor(hour, now);
    // The Etc zones count the other way round: Etc/GMT-5 is UTC+5.
    if (east == 0)
        return QStringLiteral("Etc/GMT");
    return QStringLiteral("Etc/GMT") + (east > 0 ? u'-' : u'+') + QString::number(std::abs(east));
}

} // namespace vm::test
