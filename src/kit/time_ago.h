#pragma once

#include "platform/date.h"

#include <QString>

namespace vm {

// How long ago `date` was, seen from `now`: "now" under a minute (and for dates ahead of now),
// then whole minutes, hours or days, rounded down: 5m ago / 5m (long / short form). Localized:
// "now" is its own key; the others are formats of the number followed directly by the unit.
QString timeAgo(Date date, Date now, bool longForm);

} // namespace vm
