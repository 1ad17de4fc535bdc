/*
 * Turns the couple state and a moment into the finished texts and flags of the Home page's cards.
 * The inputs are first copied out of the state, and the card texts are then worked out from those
 * inputs and `now` alone. The partner's name is lowered once and shared by the texts that mention
 * it. Fields a branch leaves alone keep their defaults, and the page relies on that when it
 * compares two results.
 */
#include "pages/home/home_model.h"

#include "model/calendar.h"
#include "model/constants.h"
#include "model/whisper.h"
#include "kit/time_ago.h"
#include "pages/shared/format.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QLocale>

namespace vm {

HomeInputs HomeInputs::from(const AppState& state) {
    return {state.pairing().partnerName, state.partnerOutbox(), !state.partnerPhoto().isNull(),
            state.togetherSince()};
}

QString awayText(std::optional<Date> until) {
    // The distant future stands for "no known return", so it reads like a missing time and never
    // reaches shortTime().
    if (!until || *until == Date::distantFuture())
        return QCoreApplication::translate("HomePage", "away");
    return QCoreApplication::translate("HomePage", "away till %1").arg(shortTime(*until));
}

HomeCards HomeCards::make(const HomeInputs& in, Date now) {
    const QString name = in.partnerName.toLower();
    const Outbox& p = in.partner;
    HomeCards c;

    c.hasPhoto = in.hasPartnerPhoto;
    // The picture decides first and the outbox entry only adds an age. A picture without an entry
    // gives "from ben"; an entry without a picture still gives "No photo from ben yet".
    if (!in.hasPartnerPhoto)
        c.photoText = QCoreApplication::translate("HomePage", "No photo from %1 yet").arg(name);
    else if (p.photo)
        c.photoText = QCoreApplication::translate("HomePage", "from %1 · %2")
                          .arg(name, timeAgo(p.photo->sentAt, now, false));
    else
        c.photoText = QCoreApplication::translate("HomePage", "from %1").arg(name);
    c.photoHint = QCoreApplication::translate("HomePage", "Send %1 a photo back ♡").arg(name);

    // Without a message whisperHeader stays empty, which is how the whisper card knows to centre
    // the empty text.
    if (p.message) {
        c.whisperHeader = QCoreApplication::translate("HomePage", "%1 · %2")
                              .arg(name, timeAgo(p.message->sentAt, now, true));
        c.whisperText = normalizeHearts(p.message->text);
    } else {
        c.whisperText = QCoreApplication::translate("HomePage", "No whispers from %1 yet ♡").arg(name);
    }
    c.whisperHint = QCoreApplication::translate("HomePage", "Read your whispers and whisper back ♡");

    c.counter = runningSecondsText(in.togetherSince, now);
    c.counterHighlighted = in.togetherSince.has_value();
    c.counterTitle = QCoreApplication::translate("HomePage", "seconds of us, and counting");
    c.counterHint = QCoreApplication::translate("HomePage", "Every second counts ♡ Click for more");

    c.moodTitle = QCoreApplication::translate("HomePage", "Their mood").toUpper();
    // The return time must lie strictly after now: at the very second it is reached, the mood
    // shows again.
    const bool away = p.awayUntil && *p.awayUntil > now;
    const QString notSet = QCoreApplication::translate("HomePage", "not set");
    // Away wins over a mood, and moodEmoji then stays empty.
    if (away) {
        c.badge = Badge::moon;
        c.moodStatus = awayText(p.awayUntil);
        c.moodStatusBright = true;
    } else if (p.mood) {
        c.badge = Badge::emoji;
        c.moodEmoji = *p.mood;
        // An emoji outside the mood table has no word, so it shows with "not set" under it, still
        // bright.
        const auto word = moodWord(*p.mood);
        c.moodStatus = word ? word->toLower() : notSet;
        c.moodStatusBright = true;
    } else {
        c.badge = Badge::heart;
        c.moodStatus = notSet;
    }
    c.moodHint = QCoreApplication::translate("HomePage", "Share your mood too ♡");
    return c;
}

} // namespace vm
