#include "model/calendar.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {
namespace {

std::optional<QTimeZone>& pinnedZone() {
    static std::optional<QTimeZone> zone;
    return zone;
}

const QTimeZone& usable(const QTimeZone& zone) {
    static const QTimeZone utc = QTimeZone::utc();
    return zone.isValid() ? zone : utc;
}

// Milliseconds since 1970 of a date, kept inside the range every date of the records can
// sensibly have, so that a wild value from the other machine cannot overflow the conversion.
qint64 unixMsecs(Date at) {
    const double seconds = std::isnan(at.seconds)
                               ? 0.0
                               : std::clamp(at.seconds, Date::distantPast().seconds, Date::distantFuture().seconds);
    return static_cast<qint64>(std::floor((seconds + Date::referenceUnixOffset) * 1000.0));
}

QDateTime localDateTime(Date at, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(unixMsecs(at), usable(zone));
}

Date fromUnixMsecs(qint64 ms) {
    return Date::fromUnix(static_cast<double>(ms) / 1000.0);
}

} // namespace

QTimeZone currentTimeZone() {
    return pinnedZone().value_or(QTimeZone::systemTimeZone());
}

void setCurrentTimeZone(std::optional<QTimeZone> zone) {
    pinnedZone() = std::move(zone);
}

QDate localDay(Date at, const QTimeZone& zone) {
    return localDateTime(at, zone).date();
}

int hourOfDay(Date at, const QTimeZone& zone) {
    return localDateTime(at, zone).time().hour();
}

Date instantOf(QDate day, QTime time, const QTimeZone& zone) {
    const QTimeZone& tz = usable(zone);
    // The wall-clock time read as if it were UTC; subtracting an offset gives a candidate instant.
    const qint64 wall = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();
    constexpr qint64 window = 36LL * 3600 * 1000; // wider than any offset change
    const auto offsetAt = [&](qint64 ms) {
        return static_cast<qint64>(tz.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC))) * 1000;
    };
    const auto transitions = tz.transitions(QDateTime::fromMSecsSinceEpoch(wall - window, Qt::UTC),
                                            QDateTime::fromMSecsSinceEpoch(wall + window, Qt::UTC));

    QList<qint64> offsets{offsetAt(wall - window)};
    for (const auto& t : transitions)
        offsets.append(static_cast<qint64>(t.offsetFromUtc) * 1000);

    // The earliest instant that shows this wall-clock time (the first of a repeated time).
    qint64 best = std::numeric_limits<qint64>::max();
    for (const qint64 offset : offsets) {
        const qint64 candidate = wall - offset;
        if (offsetAt(candidate) == offset)
            best = std::min(best, candidate);
    }
    if (best != std::numeric_limits<qint64>::max())
        return fromUnixMsecs(best);

    // Skipped time: the moment the clock jumps over it.
    for (const auto& t : transitions) {
        const qint64 at = t.atUtc.toMSecsSinceEpoch();
        const qint64 before = offsetAt(at - 1);
        const qint64 after = static_cast<qint64>(t.offsetFromUtc) * 1000;
        if (at + before <= wall && wall < at + after)
            return fromUnixMsecs(at);
    }
    return fromUnixMsecs(wall - offsetAt(wall));
}

qint64 daysBetween(Date from, Date to, const QTimeZone& zone) {
    return std::max<qint64>(0, localDay(from, zone).daysTo(localDay(to, zone)));
}

qint64 daysUntilAnniversary(Date since, Date now, const QTimeZone& zone) {
    const QDate today = localDay(now, zone);
    const QDate start = localDay(since, zone);
    // In a year without 29 February that anniversary falls on 1 March.
    const auto anniversaryIn = [&](int year) {
        const QDate day(year, start.month(), start.day());
        return day.isValid() ? day : QDate(year, 3, 1);
    };
    QDate next = anniversaryIn(today.year());
    if (next < today)
        next = anniversaryIn(today.year() + 1);
    return today.daysTo(next);
}

QString shortTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // Fields are runs of these letters; everything else (and quoted text) is literal.
    static const QString fields = QStringLiteral("hHmszaApPt");
    QString out;
    QString literal; // literal text since the last field, written once a kept field follows
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'' || quoted || !fields.contains(c)) {
            if (c == u'\'')
                quoted = !quoted;
            literal += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < format.size() && format[end] == c)
            ++end;
        if (c == u's' || c == u'z') {
            literal.clear(); // the separator before the seconds goes with them
        } else {
            out += literal + format.mid(i, end - i);
            literal.clear();
        }
        i = end;
    }
    return out + literal;
}

QString shortTime(Date at, const QLocale& locale, const QTimeZone& zone) {
    return locale.toString(at.toQDateTime().toTimeZone(zone).time(), shortTimeFormat(locale));
}

} // namespace vm
