#pragma once

// Whisper rules, the thread of both sides' whispers and the delivery states of what was sent.

#include "model/outbox.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vm {

struct NoteCheck {
    enum class Kind { empty, rejected, accepted };

    Kind kind = Kind::empty;
    // accepted: the text to send (trimmed, hearts normalised); rejected: the message to show.
    QString text;

    static NoteCheck empty() { return {Kind::empty, {}}; }
    static NoteCheck rejected(QString message) { return {Kind::rejected, std::move(message)}; }
    static NoteCheck accepted(QString text) { return {Kind::accepted, std::move(text)}; }

    friend bool operator==(const NoteCheck&, const NoteCheck&) = default;
};

inline constexpr int maxNoteCharacters = 60;
inline constexpr int maxNoteWords = 10;
inline constexpr int maxNoteWordCharacters = 15;

// Characters are user-perceived characters (grapheme clusters): an emoji with modifiers, a flag
// or a letter with combining marks counts as one.
NoteCheck checkNoteText(const QString& typed);

// The words of a text as checkNoteText counts them (runs of characters that aren't white space).
qsizetype noteWordCount(const QString& text);

// The plain heart signs U+2661, U+2665 and U+2764 become the red heart emoji U+2764 U+FE0F; one
// variation selector right after a replaced heart is dropped. Idempotent.
QString normalizeHearts(const QString& text);

// True for the code points with the Unicode White_Space property.
bool isWhiteSpace(char32_t c);

struct Conversation {
    struct Line {
        Message message;
        bool isMine = false;

        QUuid id() const { return message.id; }
        friend bool operator==(const Line&, const Line&) = default;
    };

    // Both sides' whispers (earlier ones, then the current one), oldest first; on equal times
    // this side's come first.
    static QList<Line> lines(const Outbox& mine, const Outbox& theirs);
};

enum class DeliveryStatus { none, sending, sent, delivered };

// id: what this side sent last; saved: the same item in the copy the cloud is known to have;
// seen: what the partner reports as seen.
DeliveryStatus deliveryStatus(const std::optional<QUuid>& id, const std::optional<QUuid>& saved,
                              const std::optional<QUuid>& seen);
// "", "Sending…", "Sent ♡", "Delivered ♡", localized.
QString label(DeliveryStatus status);

} // namespace vm
