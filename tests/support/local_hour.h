#pragma once

// Tests that run on the real clock (a real service, real app processes) cannot stop time, so they
// pin the local hour instead: a fixed-offset zone in which the hour of now is the one the test
// needs. At mid-day the pet is awake and no midnight falls within the next eleven hours, whatever
// the machine's clock and zone say.

#include "platform/clock.h"
#include "platform/date.h"

#include <QString>
#include <QTimeZone>

namespace vm::test {

// Whole hours east of UTC (-11 to +12) that put `now` in the hour `hour` (0-23) local time.
int offsetHoursFor(int hour, Date now);
// That zone, for the calendar of this process.
QTimeZone zoneAtHour(int hour, Date now = Clock::system().now());
// The same zone as a TZ value for a child process ("Etc/GMT-5" is five hours east of UTC).
QString tzAtHour(int hour, Date now = Clock::system().now());

inline QTimeZone middayZone() { return zoneAtHour(12); }
inline QString middayTz() { return tzAtHour(12); }

} // namespace vm::test
