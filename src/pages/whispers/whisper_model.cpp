/*
 * Decides what the compose area shows and allows, from the draft, the lock, the delivery status
 * and the banner mode. The functions keep no state, so the page can ask again whenever it paints
 * or refreshes. The status text, the border and the heart all go by checkNoteText(), which keeps
 * them in agreement.
 */
#include "pages/whispers/whisper_model.h"

#include "model/constants.h"

#include <QCoreApplication>

namespace vm::whispers {

StatusText statusText(const QString& draft, bool locked, bool showsSendStatus, DeliveryStatus status) {
    // While locked the field still holds the sent text, so the delivery label must win over that
    // draft's word count. With no status to show, the draft is judged as usual.
    if (draft.isEmpty() || locked) {
        if (showsSendStatus && status != DeliveryStatus::none) {
            const QColor color = status == DeliveryStatus::delivered ? Palette::pink()
                                 : status == DeliveryStatus::sent   ? QColor(Qt::white)
                                                                    : Palette::secondaryText();
            return {label(status), color};
        }
    }
    const NoteCheck check = checkNoteText(draft);
    if (check.kind == NoteCheck::Kind::rejected)
        return {check.text, Palette::pink()};
    // A draft without words that isn't rejected falls through to the "Up to" text.
    const qsizetype words = noteWordCount(draft);
    if (words > 0)
        return {QCoreApplication::translate("vm::WhispersPage", "%1 of %n word(s)", nullptr, maxNoteWords).arg(words),
                Palette::tertiaryText()};
    return {QCoreApplication::translate("vm::WhispersPage", "Up to %n word(s)", nullptr, maxNoteWords),
            Palette::tertiaryText()};
}

bool borderHighlighted(bool focused, const QString& draft) {
    return focused || checkNoteText(draft).kind == NoteCheck::Kind::rejected;
}

bool sendReady(bool locked, const QString& draft) {
    // Asks for accepted, not merely for the absence of a rejection, so a result that is neither
    // keeps the heart off.
    return !locked && checkNoteText(draft).kind == NoteCheck::Kind::accepted;
}

QString modeSymbol(BannerMode mode) {
    return mode == BannerMode::three ? QStringLiteral("repeat") : QStringLiteral("envelope.open");
}

QString modeSentence(BannerMode mode, const QString& partner) {
    if (mode == BannerMode::three)
        return QCoreApplication::translate("vm::WhispersPage", "Scrolls 3 times on %1's notch").arg(partner);
    return QCoreApplication::translate("vm::WhispersPage", "Scrolls on %1's notch until they open it").arg(partner);
}

BannerMode toggled(BannerMode mode) {
    return mode == BannerMode::three ? BannerMode::untilOpened : BannerMode::three;
}

} // namespace vm::whispers
