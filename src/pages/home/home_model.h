#pragma once

// What the four cards of the Home page say, computed from the couple state and the moment: a
// pure function, so the cards' texts are tested without widgets.

#include "model/outbox.h"
#include "platform/date.h"

#include <QString>

#include <optional>

namespace vm {

class AppState;

struct HomeInputs {
    QString partnerName; // as typed; the texts use it in lower case
    Outbox partner;      // the partner's outbox as last fetched
    bool hasPartnerPhoto = false;
    std::optional<Date> togetherSince;

    static HomeInputs from(const AppState& state);
};

struct HomeCards {
    // Photo card: the caption over the partner's photo, or the text of the empty card.
    bool hasPhoto = false;
    QString photoText;
    QString photoHint;

    // Whisper card: the header row ("name · 5m ago") only with a whisper; the body is the
    // whisper or the empty text.
    std::optional<QString> whisperHeader;
    QString whisperText;
    QString whisperHint;

    // Counter card: the seconds together (pink) or "…" (white) without a date.
    QString counter;
    bool counterHighlighted = false;
    QString counterTitle;
    QString counterHint;

    // Mood card: the badge and the line under it.
    enum class Badge { moon, emoji, heart };
    QString moodTitle;
    Badge badge = Badge::heart;
    QString moodEmoji; // with Badge::emoji
    QString moodStatus;
    bool moodStatusBright = false; // white, else the secondary text colour
    QString moodHint;

    static HomeCards make(const HomeInputs& in, Date now);
};

// "away", or "away till 5:30 PM" for a return time that is not the distant future.
QString awayText(std::optional<Date> until);

} // namespace vm
