#pragma once

// The six tiles of the Together page: a pure function of the together-since date, both emoji
// counts, the partner's name and the moment, so every tile is tested by tables.

#include "platform/date.h"

#include <QList>
#include <QString>

#include <optional>

namespace vm {

class AppState;

struct TogetherInputs {
    std::optional<Date> since;
    qint64 myEmojis = 0;
    qint64 partnerEmojis = 0;
    QString partnerName; // as typed; the note shows it in lower case

    static TogetherInputs from(const AppState& state);
};

struct TogetherTile {
    QString value;
    bool highlight = false; // the value in pink
    QString title;
    bool heart = false;     // a beating heart after the title
    std::optional<QString> note;

    friend bool operator==(const TogetherTile&, const TogetherTile&) = default;
};

namespace together {

// Whole days from since's day to today (0 on that day and before it).
qint64 days(Date since, Date now);
// Saturdays from since's day through today, both included; none before since's day.
qint64 weekends(Date since, Date now);
// Whole hours since the start of since's day (0 before it).
qint64 hours(Date since, Date now);

// The six tiles in grid order: days, weekends, hours, seconds, emojis, anniversary.
QList<TogetherTile> tiles(const TogetherInputs& in, Date now);

} // namespace together
} // namespace vm
