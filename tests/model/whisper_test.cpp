/*
 * Checks what happens to a whisper from typing to delivery: the typed text is accepted, refused
 * with a hint or found empty, its hearts are brought to one form, both sides' messages are put in
 * one thread, and a status is read from three ids. The functions take all they need as arguments,
 * so each test stands alone and their order does not matter.
 */
#include "model/whisper.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Decodes as UTF-8, so one visible character may become several UTF-16 units; the limits must not
// count those.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The separator goes only between words: ten words of five letters give 50 + 9 characters. An
// empty separator makes a single long word instead.
QString repeated(const char* word, int times, const char* separator = " ") {
    QStringList words;
    for (int i = 0; i < times; ++i)
        words << u(word);
    return words.join(u(separator));
}

// The hints are compared letter by letter, so a change of wording in the model has to be made here
// too.
const QString shorter = QStringLiteral("A little shorter ♡");
const QString tooMany = QStringLiteral("10 words max ♡");
const QString tooLong = QStringLiteral("One word is too long ♡");

} // namespace

TEST(NoteText, Rules) {
    const QString sixtyIn10 = repeated("abcde", 10); // 50 letters + 9 blanks = 59
    // The limits are 60 characters, 10 words and 15 characters a word, counted as a reader sees
    // them. Three alphabets make 80 characters and also break the word limit, yet the answer is
    // the length hint, so length is tested before word size. Sixteen family emojis are 112 code
    // points but 16 characters: they pass the length test and fail only as one long word.
    const struct {
        const char* name;
        QString typed;
        NoteCheck expected;
    } cases[] = {
        {"nothing", QString(), NoteCheck::empty()},
        {"only blanks and breaks", u(" \t\n\r\n\u00a0\u2028\u3000 "), NoteCheck::empty()},
        {"trimmed word", u("  \n hello\t "), NoteCheck::accepted(u("hello"))},
        {"60 characters in 10 words", sixtyIn10 + u("x"), NoteCheck::accepted(sixtyIn10 + u("x"))},
        {"61 characters", sixtyIn10 + u("xy"), NoteCheck::rejected(shorter)},
        {"length is tested first", repeated("abcdefghijklmnopqrstuvwxyz", 3), NoteCheck::rejected(shorter)},
        {"eleven words", repeated("a", 11), NoteCheck::rejected(tooMany)},
        {"ten words", repeated("a", 10), NoteCheck::accepted(repeated("a", 10))},
        {"line breaks and runs of blanks separate words", repeated("a", 11, "\n  "), NoteCheck::rejected(tooMany)},
        {"16 letters", u("abcdefghijklmnop"), NoteCheck::rejected(tooLong)},
        {"15 letters", u("abcdefghijklmno"), NoteCheck::accepted(u("abcdefghijklmno"))},
        {"15 emojis with skin tones", repeated("👍🏽", 15, ""), NoteCheck::accepted(repeated("👍🏽", 15, ""))},
        {"16 family emojis", repeated("👨‍👩‍👧‍👦", 16, ""), NoteCheck::rejected(tooLong)},
        // A flag is two code points, an accented letter here two: each counts as one character.
        {"a word of 15 flags", repeated("🇩🇪", 15, ""), NoteCheck::accepted(repeated("🇩🇪", 15, ""))},
        {"a word of 16 flags", repeated("🇩🇪", 16, ""), NoteCheck::rejected(tooLong)},
        {"15 letters with combining marks", repeated("e\u0301", 15, ""), NoteCheck::accepted(repeated("e\u0301", 15, ""))},
        {"16 letters with combining marks", repeated("e\u0301", 16, ""), NoteCheck::rejected(tooLong)},
        {"hearts are normalised after counting", u("I ♡ you"), NoteCheck::accepted(u("I ❤️ you"))},
        {"no-break space separates words", repeated("a", 11, "\u00a0"), NoteCheck::rejected(tooMany)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NoteCheck got = checkNoteText(c.typed);
        // An accepted row must match in its text as well, which is where trimming and the new form
        // of hearts show.
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.text, c.expected.text);
    }
}

TEST(NoteText, WordCountFollowsCharactersNotCodePoints) {
    EXPECT_EQ(noteWordCount(QString::fromUtf8("a \u0301 b")), 2); // a blank with a combining mark is blank
    // Six code points joined into one character make one word, and "hi" is the second. In the line
    // above, splitting at code points would leave the lone accent as a third word.
    EXPECT_EQ(noteWordCount(QString::fromUtf8("\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468 hi")), 2);
    EXPECT_EQ(noteWordCount(QString()), 0);
}

TEST(NoteText, NormalizeHearts) {
    // The three plain hearts, U+2661, U+2665 and U+2764, become U+2764 with U+FE0F, and one
    // selector that follows is swallowed. Coloured hearts and a selector after another character
    // stay as they are.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"a \u2661 b", "a \u2764\uFE0F b"},
        {"\u2764\uFE0E", "\u2764\uFE0F"},
        {"\u2764\uFE0F", "\u2764\uFE0F"},
        {"\u2665\u2665", "\u2764\uFE0F\u2764\uFE0F"},
        {"\u2661\uFE0F\uFE0F", "\u2764\uFE0F\uFE0F"}, // only the first selector goes
        {"x\uFE0F", "x\uFE0F"},
        {"💜🧡", "💜🧡"},
        {"😀\u2661", "😀\u2764\uFE0F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const QString once = normalizeHearts(u(c.in));
        EXPECT_EQ(once, u(c.out));
        // A second pass must change nothing. It swallows the selector the first pass added and
        // writes it again; without the swallowing, the text would grow by one selector each time.
        EXPECT_EQ(normalizeHearts(once), once);
    }
}

TEST(Conversation, ThreadOrder) {
    // Each call makes a fresh id, so messages with equal times remain distinct.
    const auto msg = [](double at, const char* text) {
        return Message{QUuid::createUuid(), QString::fromUtf8(text), BannerMode::three, Date{at}};
    };
    EXPECT_TRUE(Conversation::lines(Outbox(), Outbox()).isEmpty());

    Outbox theirsOnly;
    theirsOnly.message = msg(5, "hey");
    const auto single = Conversation::lines(Outbox(), theirsOnly);
    ASSERT_EQ(single.size(), 1);
    EXPECT_FALSE(single[0].isMine);
    // A line is known by its message's own id, whichever side wrote it.
    EXPECT_EQ(single[0].id(), theirsOnly.message->id);

    // Time decides, not which field a message sits in: the partner's current message at 3 comes
    // before their earlier one at 10. Three messages share time 10; this side's two come first,
    // the earlier list before the current message, then the partner's.
    Outbox mine, theirs;
    mine.earlierMessages = QList<Message>{msg(1, "m1"), msg(10, "m10")};
    mine.message = msg(10, "m10b");
    theirs.earlierMessages = QList<Message>{msg(10, "t10")};
    theirs.message = msg(3, "t3");
    QStringList order;
    // The sign after each text records the side, so one list comparison checks order and ownership
    // together.
    for (const auto& line : Conversation::lines(mine, theirs))
        order << line.message.text + QChar(line.isMine ? u'+' : u'-');
    EXPECT_EQ(order, (QStringList{"m1+", "t3-", "m10+", "m10b+", "t10-"}));
}

TEST(Delivery, StatusAndLabels) {
    // Both ids are random and carry no time, so a copy counts as older merely by having another
    // id.
    const QUuid now = QUuid::createUuid();
    const QUuid older = QUuid::createUuid();
    // The checks build on each other: no id means nothing was sent, whatever the other two hold;
    // until saved equals id it is sending, even if seen already matches; only then does seen
    // choose between sent and delivered.
    const struct {
        const char* name;
        std::optional<QUuid> id, saved, seen;
        DeliveryStatus expected;
    } cases[] = {
        {"nothing sent", std::nullopt, now, now, DeliveryStatus::none},
        {"not confirmed", now, std::nullopt, now, DeliveryStatus::sending},
        {"confirmed copy older", now, older, now, DeliveryStatus::sending},
        {"confirmed and seen", now, now, now, DeliveryStatus::delivered},
        {"confirmed, partner saw older", now, now, older, DeliveryStatus::sent},
        {"confirmed, partner saw nothing", now, now, std::nullopt, DeliveryStatus::sent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deliveryStatus(c.id, c.saved, c.seen), c.expected) << c.name;

    EXPECT_EQ(label(DeliveryStatus::none), QString());
    EXPECT_EQ(label(DeliveryStatus::sending), u("Sending\u2026"));
    EXPECT_EQ(label(DeliveryStatus::sent), u("Sent ♡"));
    EXPECT_EQ(label(DeliveryStatus::delivered), u("Delivered ♡"));
}
