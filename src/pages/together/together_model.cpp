/*
 * Computes the texts and flags of the Together tiles from a start date, two emoji counts, a name
 * and a moment. from() picks these inputs out of the app state; tiles() then works on them alone
 * and reads no clock, so equal inputs give equal tiles and two results can be compared.
 */
#include "pages/together/together_model.h"

#include "model/calendar.h"
#include "model/outbox.h"
#include "pages/shared/format.h"
#include "state/app_state.h"

#include <QCoreApplication>

namespace vm {

TogetherInputs TogetherInputs::from(const AppState& state) {
    return {state.togetherSince(), state.myOutbox().emojisSent, state.partnerOutbox().emojisSent,
            state.pairing().partnerName};
}

namespace together {

qint64 days(Date since, Date now) { return daysBetween(since, now); }

qint64 weekends(Date since, Date now) {
    const QDate start = localDay(since);
    // A start still ahead has had no weekend yet, even when it falls on a Saturday.
    if (start > localDay(now))
        return 0;
    const qint64 d = days(since, now);
    const int w = start.dayOfWeek() % 7 + 1; // 1 Sunday … 7 Saturday
    // A Monday start has w = 2 and f = 12 % 7 = 5; a Saturday start has w = 7 and f = 0. From
    // Monday to 12 days later, (12 - 5) / 7 + 1 = 2 Saturdays, on days 5 and 12.
    const qint64 f = (14 - w) % 7;           // days to the first Saturday on or after the start
    return d < f ? 0 : (d - f) / 7 + 1;
}

qint64 hours(Date since, Date now) { return secondsSinceDayStart(since, now).value_or(0) / 3600; }

namespace {

TogetherTile anniversaryTile(std::optional<Date> since, Date now) {
    if (!since)
        return {placeholderCount(), false,
                QCoreApplication::translate("TogetherPage", "Days to your anniversary", "no date yet"),
                false, std::nullopt};
    // Zero means the anniversary is today, which gets a heart and its own title in place of a
    // number.
    const qint64 n = daysUntilAnniversary(*since, now);
    if (n == 0)
        return {QStringLiteral("\u2661"), true, QCoreApplication::translate("TogetherPage", "Happy anniversary!"),
                false, std::nullopt};
    // "Day to your anniversary" for one, "Days to your anniversary" otherwise, through the
    // catalogue's plural forms (n is at most 366).
    const int count = static_cast<int>(n);
    return {groupedNumber(n), false, QCoreApplication::translate("TogetherPage", "Days to your anniversary", "", count),
            false, std::nullopt};
}

} // namespace

QList<TogetherTile> tiles(const TogetherInputs& in, Date now) {
    // Without a start date each of these counts shows the placeholder, so the functions themselves
    // need no missing case.
    const auto count = [&](qint64 (*f)(Date, Date)) {
        return in.since ? groupedNumber(f(*in.since, now)) : placeholderCount();
    };
    // The page matches tiles to views by position, so the order and number must stay the same from
    // call to call. The note fills its three places in one arg() call, so a name containing "%3"
    // isn't filled in again.
    return {
        {count(days), false, QCoreApplication::translate("TogetherPage", "Days together"), false, std::nullopt},
        {count(weekends), false, QCoreApplication::translate("TogetherPage", "Weekends"), false, std::nullopt},
        {count(hours), false, QCoreApplication::translate("TogetherPage", "Hours"), false, std::nullopt},
        {runningSecondsText(in.since, now), in.since.has_value(),
         QCoreApplication::translate("TogetherPage", "Seconds"), true, std::nullopt},
        {groupedNumber(saturatingAdd(in.myEmojis, in.partnerEmojis)), false,
         QCoreApplication::translate("TogetherPage", "Emojis between you"), false,
         QCoreApplication::translate("TogetherPage", "you %1 · %2 %3")
             .arg(groupedNumber(in.myEmojis), in.partnerName.toLower(), groupedNumber(in.partnerEmojis))},
        anniversaryTile(in.since, now),
    };
}

} // namespace together
} // namespace vm
