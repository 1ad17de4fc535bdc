#pragma once

#include "model/calendar.h"
#include "model/json.h"
#include "platform/date.h"

#include <QString>

namespace vm {

// How long the user hides the notch.
enum class Hide { hour, untilTomorrow, untilBack };

template <>
struct EnumNames<Hide> {
    static constexpr std::array<std::pair<Hide, const char*>, 3> table{{
        {Hide::hour, "hour"},
        {Hide::untilTomorrow, "untilTomorrow"},
        {Hide::untilBack, "untilBack"},
    }};
};

// "1 Hour", "Until Tomorrow", "Until I'm Back", localized.
QString label(Hide hide);

// When hiding that starts at `now` ends: an hour later; the next 06:00; or the distant future
// (until the user shows the notch again).
Date until(Hide hide, Date now, const QTimeZone& zone = currentTimeZone());

} // namespace vm
