/*
 * Formats names and counts for display, with the number of elapsed seconds computed apart from its
 * text so that a missing date stays distinct from zero.
 */
#include "pages/shared/format.h"

#include "model/calendar.h"
#include "pairing/pairing_records.h"
#include "state/app_state.h"

#include <QLocale>

#include <cmath>

namespace vm {

QString placeholderCount() { return QStringLiteral("\u2026"); }

QString groupedNumber(qint64 n) { return QLocale().toString(n); }

QString partnerName(const Pairing& pairing) { return pairing.partnerName.toLower(); }

QString partnerName(const AppState& state) { return partnerName(state.pairing()); }

std::optional<qint64> secondsSinceDayStart(std::optional<Date> since, Date now) {
    if (!since)
        return std::nullopt;
    // Counting starts at midnight, not at the time in `since`: from Monday 15:00 to Tuesday
    // 00:01:30 is 86,490 seconds when no clock change falls between.
    const Date start = instantOf(localDay(*since), QTime(0, 0));
    const double seconds = std::trunc(now.since(start));
    // Dates are clamped to about ±2000 years, so the difference always fits; NaN counts as 0.
    if (!(seconds > 0))
        return 0;
    // The cap lies below the largest qint64, which keeps the cast defined.
    return static_cast<qint64>(std::min(seconds, 9.0e18));
}

QString runningSecondsText(std::optional<Date> since, Date now) {
    const auto seconds = secondsSinceDayStart(since, now);
    return seconds ? groupedNumber(*seconds) : placeholderCount();
}

} // namespace vm
