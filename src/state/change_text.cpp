/*
 * Turns outbox differences and time spans into short log texts, without keeping state or changing
 * its arguments. Differences are tested field by field in a fixed order, so the same changes read
 * the same in each line. Of the two time formats, one cuts to whole units for measured times and
 * the other keeps fractions for intervals.
 */
#include "state/change_text.h"

#include "model/text.h"

#include <QStringList>

#include <cmath>

namespace vm {

QString describeChanges(const Outbox& o, const Outbox& n) {
    QStringList items;
    if (o.emojisSent != n.emojisSent)
        items << QStringLiteral("emojis %1\u2192%2").arg(o.emojisSent).arg(n.emojisSent);
    if (o.message != n.message)
        items << QStringLiteral("note");
    if (o.photo != n.photo)
        items << QStringLiteral("photo");
    if (!sameText(o.mood, n.mood))
        items << QStringLiteral("mood ") + n.mood.value_or(QStringLiteral("cleared"));
    if (o.togetherSince != n.togetherSince)
        items << QStringLiteral("date");
    // Only the new value decides the word: moving the time from one date to another also reads
    // "away".
    if (o.awayUntil != n.awayUntil)
        items << (n.awayUntil ? QStringLiteral("away") : QStringLiteral("back"));
    if (o.launchedAt != n.launchedAt)
        items << QStringLiteral("started");
    if (o.petAdoption != n.petAdoption || o.petCare != n.petCare || o.petLook != n.petLook)
        items << QStringLiteral("pet");
    if (o.seenEmojis != n.seenEmojis)
        items << QStringLiteral("seen emojis %1").arg(n.seenEmojis);
    if (o.seenMessageId != n.seenMessageId)
        items << QStringLiteral("seen note");
    if (o.seenPhotoId != n.seenPhotoId)
        items << QStringLiteral("seen photo");
    return items.isEmpty() ? QStringLiteral("no changes") : items.join(QStringLiteral(", "));
}

QString elapsedText(double seconds) {
    // Converting NaN or an infinity to an integer is undefined, so these are caught first.
    if (!std::isfinite(seconds))
        return QStringLiteral("? ms");
    // Differences of clock readings carry rounding noise (0.12 s can read 0.11999...): a
    // nanosecond of slack keeps them from losing a whole unit when cut toward zero.
    const double slack = seconds < 0 ? -1e-9 : 1e-9;
    // 9.9996 s gives "9999 ms" and 10.7 s gives "10 s". Negative times all take this branch: -20 s
    // gives "-20000 ms".
    if (seconds < 10)
        return QStringLiteral("%1 ms").arg(static_cast<qint64>(std::trunc((seconds + slack) * 1000)));
    return QStringLiteral("%1 s").arg(static_cast<qint64>(std::trunc(seconds + slack)));
}

QString durationText(double seconds) {
    // 2 gives "2.0 seconds"; 2.5 falls through and gives "2.5 seconds". The bound keeps the cast
    // within 64 bits and also turns away infinities, which equal their own floor.
    if (std::floor(seconds) == seconds && std::abs(seconds) < 1e15)
        return QStringLiteral("%1.0 seconds").arg(static_cast<qint64>(seconds));
    return QString::number(seconds, 'g', 15) + QStringLiteral(" seconds");
}

} // namespace vm
