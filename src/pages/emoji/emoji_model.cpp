/*
 * Turns the couple's records into what the page displays; only the two mode functions touch stored
 * settings. latest picks one side's last emoji, and statusLine combines it with the delivery
 * status and a timeline date, normally the one from minuteStart. statusLine asks timeText for the
 * emoji's age and appends the pieces in reading order. storeMode and storedMode use the same key,
 * so the one reads back what the other wrote.
 */
#include "pages/emoji/emoji_model.h"

#include "model/constants.h"
#include "model/json.h"
#include "kit/time_ago.h"

#include <QCoreApplication>

#include <cmath>

namespace vm::emoji {
const QStringList& palette() {
    static const QStringList keys{
        QStringLiteral("❤️"), QStringLiteral("🥰"), QStringLiteral("😘"), QStringLiteral("💋"),
        QStringLiteral("🫶"), QStringLiteral("🤗"), QStringLiteral("🌹"), QStringLiteral("😂"),
        QStringLiteral("🤪"), QStringLiteral("🥳"), QStringLiteral("🙈"), QStringLiteral("🙄"),
        QStringLiteral("😤"), QStringLiteral("😡"),
    };
    return keys;
}

std::optional<Latest> latest(const Outbox& mine, const Outbox& partner) {
    const auto& a = mine.lastEmoji;
    const auto& b = partner.lastEmoji;
    if (!a && !b)
        return std::nullopt;
    if (!b)
        return Latest{*a, true};
    if (!a)
        return Latest{*b, false};
    // With both times missing the two compare equal, so mine wins here too.
    const double at = a->sentAt.value_or(Date::distantPast()).seconds;
    const double bt = b->sentAt.value_or(Date::distantPast()).seconds;
    if (at >= bt)
        return Latest{*a, true};
    return Latest{*b, false};
}

// At 125.5 s this gives floor(2.09) * 60 = 120. floor also rounds down before the reference date:
// -30 s becomes -60, not 0.
Date minuteStart(Date now) {
    // Minutes of the wall clock: the reference date falls on a minute boundary.
    return Date{std::floor(now.seconds / 60.0) * 60.0};
}

QString timeText(const std::optional<Date>& sentAt, Date timelineDate) {
    if (!sentAt)
        return {};
    // An emoji sent at 12:00:50 is 10 s old on the 12:01 timeline, so it still reads "just now";
    // at 12:02 it is 70 s old and timeAgo takes over.
    if (!(timelineDate.since(*sentAt) >= 60))
        return QCoreApplication::translate("vm::EmojiPage", "just now");
    return timeAgo(*sentAt, timelineDate, true);
}

// The first case that applies wins: an emoji just sent from this page, then no emoji at all, then
// the newest of either side. A set lastSent therefore hides a newer emoji from the partner until
// the caller resets it.
StatusLine statusLine(const std::optional<QString>& lastSent, DeliveryStatus status,
                      const std::optional<Latest>& latest, const QString& partner, Date timelineDate) {
    StatusLine line;
    if (lastSent) {
        if (status == DeliveryStatus::delivered)
            line.pieces.append({QCoreApplication::translate("vm::EmojiPage", "Delivered %1").arg(*lastSent), Palette::pink()});
        else
            line.pieces.append({QCoreApplication::translate("vm::EmojiPage", "Sent %1").arg(*lastSent), Qt::white});
        return line;
    }
    if (!latest) {
        line.pieces.append({QCoreApplication::translate("vm::EmojiPage", "Tap one to send"), Palette::tertiaryText()});
        return line;
    }
    const QString& emoji = latest->emoji.character;
    const QString time = timeText(latest->emoji.sentAt, timelineDate);
    if (latest->mine) {
        line.pieces.append({QStringLiteral("💗"), Qt::white});
        // arg with several texts fills all places in one pass, so a "%1" inside an inserted text
        // is not replaced again.
        line.pieces.append({time.isEmpty() ? QCoreApplication::translate("vm::EmojiPage", "you sent %1").arg(emoji)
                                           : QCoreApplication::translate("vm::EmojiPage", "you sent %1 %2").arg(emoji, time),
                            Palette::secondaryText()});
        if (status == DeliveryStatus::delivered)
            line.pieces.append({QCoreApplication::translate("vm::EmojiPage", "· %1 saw it ♡").arg(partner), Palette::blush()});
        else
            line.pieces.append({QCoreApplication::translate("vm::EmojiPage", "· on its way"), Palette::tertiaryText()});
        return line;
    }
    line.pieces.append({QStringLiteral("💌"), Qt::white});
    line.pieces.append({time.isEmpty() ? QCoreApplication::translate("vm::EmojiPage", "%1 sent you %2").arg(partner, emoji)
                                       : QCoreApplication::translate("vm::EmojiPage", "%1 sent you %2 %3").arg(partner, emoji, time),
                        Palette::secondaryText()});
    line.pieces.append({QCoreApplication::translate("vm::EmojiPage", "· send it back ♡"), Palette::blush()});
    // Set in this branch alone; an empty sendBack tells the button to stay disabled.
    line.sendBack = emoji;
    return line;
}

EmojiMode storedMode(const Settings& settings) {
    const auto raw = settings.string(QString::fromLatin1(modeKey));
    if (!raw)
        return EmojiMode::notch;
    // A stored name that matches no case gives notch instead of failing.
    return caseNamed<EmojiMode>(*raw).value_or(EmojiMode::notch);
}

void storeMode(const Settings& settings, EmojiMode mode) {
    settings.setString(QString::fromLatin1(modeKey), caseName(mode));
}

} // namespace vm::emoji
