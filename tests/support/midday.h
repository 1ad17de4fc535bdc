#pragma once

// Tests that run on the real clock (a real service, real app processes) cannot stop time, so they
// pin the local hour instead: a fixed-offset zone in which the hour of now is 12. The pet is awake
// and no midnight falls within the next eleven hours, whatever the machine's clock and zone say.

#include "platform/date.h"

#include <QString>
#include <QTimeZone>

namespace vm::test {

// Whole hours east of UTC (-11 to +12) that put `now` at 12:xx local time.
int middayOffsetHours(Date now);
// That zone, for the calendar of this process.
QTimeZone middayZone(Date now);
// The same zone as a TZ value for a child process ("Etc/GMT-5" is five hours east of UTC).
QString middayTz(Date now);
// Both for the real clock's now.
QTimeZone middayZone();
QString middayTz();

} // namespace vm::test
