#pragma once

// Day arithmetic in the user's time zone. Every function takes the zone as a parameter whose
// default is currentTimeZone(), which tests (and only tests) may pin.

#include "platform/date.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace vm {

// The system's zone, unless setCurrentTimeZone() pinned another one.
QTimeZone currentTimeZone();
// Pins the zone that currentTimeZone() reports; none returns to the system's zone.
void setCurrentTimeZone(std::optional<QTimeZone> zone);

// The calendar day and the hour (0-23) of an instant in a zone.
QDate localDay(Date at, const QTimeZone& zone = currentTimeZone());
int hourOfDay(Date at, const QTimeZone& zone = currentTimeZone());

// The instant of a wall-clock time on a day. A time that the zone skips (the clock jumps over
// it) gives the next existing time; a time that occurs twice gives the first.
Date instantOf(QDate day, QTime time, const QTimeZone& zone = currentTimeZone());

// Whole calendar days from the day of `from` to the day of `to`; 0 when to's day is not later.
qint64 daysBetween(Date from, Date to, const QTimeZone& zone = currentTimeZone());

// Days from today to the next day with since's month and day, 0 on that day. A 29 February
// start has its anniversary on 1 March in years without one.
qint64 daysUntilAnniversary(Date since, Date now, const QTimeZone& zone = currentTimeZone());

// The time of an instant in the locale's short style, never with seconds (the short style of
// some locales, C among them, carries seconds: "15:48:02" reads as a clock that ticks).
QString shortTime(Date at, const QLocale& locale = QLocale(), const QTimeZone& zone = currentTimeZone());
// The locale's short time format with its seconds (and their separator) taken out.
QString shortTimeFormat(const QLocale& locale = QLocale());

} // namespace vm
