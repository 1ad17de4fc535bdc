/*
 * Checks typed text before it is sent, merges the messages of two outboxes into one thread, and
 * tells how far a sent item has got. checkNoteText trims first, counts characters and words in one
 * pass, applies the limits in a fixed order, and normalises hearts only in text that passed. The
 * functions keep no state between calls, so they can be used in any order.
 */
#include "model/whisper.h"

#include "model/text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vm {

bool isWhiteSpace(char32_t c) {
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Removes white space from both ends. Every white-space code point is a single UTF-16 unit.
QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

struct Counts {
    int characters = 0;
    QList<int> wordLengths; // in characters
};

// A character counts as white space when its first code point does (a blank followed by a
// combining mark, or CR LF, is one white-space character).
Counts countCharacters(const QString& text) {
    Counts counts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    bool inWord = false;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // A boundary at the start itself would enclose nothing, so it must not count as a
        // character.
        if (end == start)
            continue;
        ++counts.characters;
        // For a surrogate pair this tests the first half. No surrogate is in the white-space list,
        // so an emoji always belongs to a word.
        if (isWhiteSpace(text[start].unicode())) {
            inWord = false;
        } else {
            // Only the change from blank to non-blank opens a word. "hi", two blanks and "yo" give
            // 6 characters and the lengths 2 and 2, since the second blank opens nothing.
            if (!inWord)
                counts.wordLengths.append(0);
            inWord = true;
            ++counts.wordLengths.last();
        }
        start = end;
    }
    return counts;
}

} // namespace

qsizetype noteWordCount(const QString& text) { return countCharacters(text).wordLengths.size(); }

NoteCheck checkNoteText(const QString& typed) {
    const QString text = trimmed(typed);
    if (text.isEmpty())
        return NoteCheck::empty();
    const Counts counts = countCharacters(text);
    // The order of the checks decides which message a text that breaks several limits gets: 61
    // characters in 12 words is answered with the first one.
    if (counts.characters > maxNoteCharacters)
        return NoteCheck::rejected(Texts::tr("A little shorter ♡"));
    if (counts.wordLengths.size() > maxNoteWords)
        return NoteCheck::rejected(Texts::tr("%1 words max ♡").arg(maxNoteWords));
    for (const int length : counts.wordLengths)
        if (length > maxNoteWordCharacters)
            return NoteCheck::rejected(Texts::tr("One word is too long ♡"));
    // Normalising after the count is harmless: the selector added to a bare heart joins that
    // heart's grapheme cluster, so the number of characters stays the same.
    return NoteCheck::accepted(normalizeHearts(text));
}

QString normalizeHearts(const QString& text) {
    // Hearts and selectors are single UTF-16 units; a surrogate is "any other" code point, and
    // clearing the flag on each half of a pair is the same as clearing it once.
    QString out;
    out.reserve(text.size() + 8);
    bool afterHeart = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2661 || u == 0x2665 || u == 0x2764) {
            out += QChar(0x2764);
            out += QChar(0xFE0F);
            afterHeart = true;
        } else if ((u == 0xFE0E || u == 0xFE0F) && afterHeart) {
            // The heart has already been written with its own selector, so this one is skipped.
            // U+2665 U+FE0E becomes U+2764 U+FE0F, and a second selector in a row would be kept.
            afterHeart = false;
        } else {
            out += c;
            afterHeart = false;
        }
    }
    return out;
}

QList<Conversation::Line> Conversation::lines(const Outbox& mine, const Outbox& theirs) {
    QList<Line> lines;
    for (const auto& [side, isMine] : {std::pair{&mine, true}, std::pair{&theirs, false}}) {
        if (side->earlierMessages)
            for (const Message& m : *side->earlierMessages)
                lines.append({m, isMine});
        if (side->message)
            lines.append({*side->message, isMine});
    }
    // The sort has to be stable: this side was appended first, and equal times must keep that
    // order. std::sort could swap tied lines.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.message.sentAt < b.message.sentAt; });
    return lines;
}

// The seen id matters only once the saved id matches. With id B, saved A and seen A the result is
// sending; when saved becomes B it is sent, and when seen becomes B too it is delivered.
DeliveryStatus deliveryStatus(const std::optional<QUuid>& id, const std::optional<QUuid>& saved,
                              const std::optional<QUuid>& seen) {
    if (!id)
        return DeliveryStatus::none;
    if (saved != id)
        return DeliveryStatus::sending;
    if (seen == id)
        return DeliveryStatus::delivered;
    return DeliveryStatus::sent;
}

QString label(DeliveryStatus status) {
    switch (status) {
    case DeliveryStatus::none: return {};
    case DeliveryStatus::sending: return Texts::tr("Sending…");
    case DeliveryStatus::sent: return Texts::tr("Sent ♡");
    case DeliveryStatus::delivered: return Texts::tr("Delivered ♡");
    }
    return {};
}

} // namespace vm
