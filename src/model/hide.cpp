/*
 * Gives each hiding choice its localized label and its end time, computed from the given instant
 * and zone.
 */
#include "model/hide.h"

#include "model/text.h"

namespace vm {

QString label(Hide hide) {
    switch (hide) {
    case Hide::hour: return Texts::tr("1 Hour");
    case Hide::untilTomorrow: return Texts::tr("Until Tomorrow");
    case Hide::untilBack: return Texts::tr("Until I'm Back");
    }
    return {};
}

Date until(Hide hide, Date now, const QTimeZone& zone) {
    switch (hide) {
    case Hide::hour:
        return now.adding(3600);
    case Hide::untilTomorrow: {
        const QDate today = localDay(now, zone);
        const QTime six(6, 0);
        const Date sameDay = instantOf(today, six, zone);
        // At 02:00 this gives 06:00 the same day; at exactly 06:00, the next day's. Asking
        // instantOf for each day, not adding 24 hours, keeps 06:00 across clock changes.
        return sameDay > now ? sameDay : instantOf(today.addDays(1), six, zone);
    }
    case Hide::untilBack:
        return Date::distantFuture();
    }
    return Date::distantFuture();
}

} // namespace vm
