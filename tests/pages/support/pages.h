#pragma once

// What the page tests share: local times in the pinned zone, and a sync of side a.

#include "model/calendar.h"
#include "testing/state/couple.h"

#include <QDateTime>
#include <QString>

#include <ostream>

namespace vm::test {

// The zone every page test runs in: it has daylight-saving changes (last Sundays of March and
// October).
QTimeZone pagesZone();

// A local wall-clock time in that zone ("2026-03-20 15:00").
Date local(const char* text);

// Side a fetches b's outbox now.
void syncA(Couple& c);

} // namespace vm::test

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
