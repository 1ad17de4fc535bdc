#pragma once

// Small texts and numbers every page shows the same way.

#include "platform/date.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vm {

class AppState;
struct Pairing;

// "…", shown where a count has nothing to count yet.
QString placeholderCount();

// An integer with the locale's digit grouping (12,345,678 in English).
QString groupedNumber(qint64 n);

// The partner's name as the pages show it: lower case, whatever the partner typed.
QString partnerName(const Pairing& pairing);
QString partnerName(const AppState& state);

// Whole seconds from the start (local midnight) of `since`'s day to `now`, 0 when `now` is
// earlier; none without a date.
std::optional<qint64> secondsSinceDayStart(std::optional<Date> since, Date now);

// The running count of seconds together: grouped, or "…" without a date.
QString runningSecondsText(std::optional<Date> since, Date now);

} // namespace vm
