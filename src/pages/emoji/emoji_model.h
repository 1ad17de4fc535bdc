#pragma once

// What the Emoji page shows, as plain functions of the couple's records: the palette, the
// newest emoji of either side, the running time text and the status line's form.

#include "model/outbox.h"
#include "model/whisper.h"
#include "platform/settings.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vm::emoji {

// The 14 keys, in order.
const QStringList& palette();

// The newest of the two sides' last emojis. A missing time counts as the distant past; on equal
// times mine wins.
struct Latest {
    SentEmoji emoji;
    bool mine = false;
};
std::optional<Latest> latest(const Outbox& mine, const Outbox& partner);

// The date the status line's minute timeline shows at `now`: the start of now's minute.
Date minuteStart(Date now);

// "" without a time, "just now" under a minute (and for times ahead), else "5m ago" and so on.
QString timeText(const std::optional<Date>& sentAt, Date timelineDate);

// One run of text in the status line, in its colour.
struct Piece {
    QString text;
    QColor color;
    friend bool operator==(const Piece&, const Piece&) = default;
};

struct StatusLine {
    QList<Piece> pieces;
    // The line is a button that sends this emoji back (the partner's latest); empty otherwise.
    QString sendBack;
};

StatusLine statusLine(const std::optional<QString>& lastSent, DeliveryStatus status,
                      const std::optional<Latest>& latest, const QString& partner, Date timelineDate);

// The mode stored under "emojiMode"; notch when absent or unknown.
inline constexpr const char* modeKey = "emojiMode";
EmojiMode storedMode(const Settings& settings);
void storeMode(const Settings& settings, EmojiMode mode);

} // namespace vm::emoji
