/*
 * Covers the outbox record from its JSON form to the rules that combine and read it. The JSON
 * tests fix the exact bytes written and the strictness of reading, since a small change in either
 * would break the exchange of records. The later tests work on plain values: merging receipts in,
 * stripping them out, choosing the newest emojis and capping the whispers. fullOutbox() gives
 * several tests one record with every field set, so a field that gets lost shows up as an
 * inequality.
 */
#include "model/outbox.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <cmath>
#include <limits>

using namespace vm;

namespace {

// Fixed ids, so that the JSON can be compared byte for byte. The letters are uppercase, as the
// encoder writes them.
const QUuid idA = QUuid::fromString(QStringLiteral("6F1C2B34-9A0E-4C5D-8E7F-0123456789AB"));
const QUuid idB = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"));

// Leaving out the time gives an emoji without sentAt, which is a valid record.
SentEmoji emoji(const char* c, EmojiMode mode = EmojiMode::notch, std::optional<double> at = std::nullopt) {
    return {QString::fromUtf8(c), mode, at ? std::optional<Date>(Date{*at}) : std::nullopt};
}

Message whisper(double at, const char* text = "hi") {
    // Each call draws a new id, so two whispers with the same text and time still differ. Tests
    // can therefore tell by equality which message survived.
    return {QUuid::createUuid(), QString::fromUtf8(text), BannerMode::three, Date{at}};
}

// An outbox with every field present.
Outbox fullOutbox() {
    // The values are picked to strain the encoding: fractions, negative times, the distant past
    // and future, a skin-tone emoji, and a text with quotes, a backslash, a line break and a
    // control character.
    Outbox o;
    o.togetherSince = Date{700000000};
    o.togetherSinceSetAt = Date{750000000.25};
    o.emojisSent = 42;
    o.lastEmoji = emoji("🥰", EmojiMode::fullScreen, 760000000.5);
    o.recentEmojis = QList<SentEmoji>{emoji("👍🏽"), emoji("🥰", EmojiMode::fullScreen, 760000000.5)};
    o.seenEmojis = 17;
    o.message = Message{idA, QStringLiteral("line\nbreak \"quoted\" \\ tab\t\u0001"), BannerMode::untilOpened, Date{1.5}};
    o.earlierMessages = QList<Message>{whisper(-3.75, "é")};
    o.seenMessageId = idB;
    o.photo = SentPhoto{idB, Date{0.1}};
    o.seenPhotoId = idA;
    o.mood = QString::fromUtf8("☕️");
    o.awayUntil = Date::distantFuture();
    o.petAdoption = PetAdoption{PetKind::dog, QStringLiteral("Biscuit"), Date{-1}};
    o.petLook = PetLook{PetCoat::choco, PetAccessory::scarf, Date::distantPast()};
    o.petCare = QList<PetAction>{{PetCare::feed, Date{10}}, {PetCare::trick, Date{11}}};
    o.launchedAt = Date{123456789.123456789};
    o.lastSeen = Date{987654321.000001};
    return o;
}

} // namespace

TEST(OutboxJson, NewOutboxIsExactlyTheTwoCounters) {
    // Absent optionals are left out entirely, while the two counters are written even at zero. The
    // decoder in turn requires both.
    EXPECT_EQ(Outbox().toJson(), QByteArray(R"({"emojisSent":0,"seenEmojis":0})"));
    EXPECT_EQ(Outbox::fromJson(Outbox().toJson()), Outbox());
}

TEST(OutboxJson, EveryFieldRoundTrips) {
    const Outbox o = fullOutbox();
    QString error;
    const auto back = Outbox::fromJson(o.toJson(), &error);
    // Fatal on failure, because the lines below read the decoded value.
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(*back, o);
    // Encoding is deterministic: what is read back writes the same bytes.
    EXPECT_EQ(back->toJson(), o.toJson());
}

TEST(OutboxJson, FixedKeysAndTextForms) {
    // Fixes the key order, the uppercase UUID without braces and a whole number of seconds written
    // without a decimal point.
    const Message m{idA, QStringLiteral("hi"), BannerMode::untilOpened, Date{60}};
    EXPECT_EQ(m.toJson(),
              QByteArray(R"({"id":"6F1C2B34-9A0E-4C5D-8E7F-0123456789AB","text":"hi","mode":"untilOpened","sentAt":60})"));
    EXPECT_EQ(emoji("🎉", EmojiMode::fullScreen).toJson(), QByteArray(R"({"char":"🎉","mode":"fullScreen"})"));
    EXPECT_EQ((PetAction{PetCare::play, Date{0}}).toJson(), QByteArray(R"({"care":"play","at":0})"));
}

TEST(OutboxJson, DatesAreShortestRoundTripNumbers) {
    // The number must be the shortest text that reads back to the same double: 0.1 stays "0.1", 60
    // has no ".0", and 1e16 switches to an exponent. The rows without text try the hard ends: a
    // neighbour of 725846400.1 one bit away, the smallest subnormal and the largest double.
    const struct {
        double seconds;
        const char* text; // nullptr: only the round trip is checked
    } cases[] = {
        {0, "0"},
        {60, "60"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {-63114076800, "-63114076800"},
        {63113904000, "63113904000"},
        {1e16, "1e+16"},
        {725846400.123456, "725846400.123456"},
        {std::nextafter(725846400.1, 1e10), nullptr},
        {5e-324, nullptr},
        {std::numeric_limits<double>::max(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const SentPhoto p{idA, Date{c.seconds}};
        const QByteArray json = p.toJson();
        // sentAt is the last key, so checking the end of the JSON catches surplus digits too.
        if (c.text) {
            EXPECT_TRUE(json.endsWith(QByteArray("\"sentAt\":") + c.text + "}")) << json.constData();
        }
        const auto back = SentPhoto::fromJson(json);
        ASSERT_TRUE(back);
        // Compared exactly, with no tolerance: losing even the last bit counts as a failure.
        EXPECT_EQ(back->sentAt.seconds, c.seconds);
    }
}

TEST(OutboxJson, StrictDecoding) {
    // Unknown keys are ignored and null counts as absent for an optional field, but a bad value
    // anywhere rejects the whole record. Counters must be whole and fit 64 bits, so 3.0 passes
    // while 1.5 and 9223372036854775808 fail. UUIDs may be lowercase but not braced. Lone
    // surrogates are refused, a proper pair is accepted. The last column holds the path the error
    // has to mention, with list positions counted from zero, as in recentEmojis[1].mode.
    const struct {
        const char* name;
        const char* json;
        bool decodes;
        const char* errorMentions = "";
    } cases[] = {
        {"minimal", R"({"emojisSent":0,"seenEmojis":0})", true},
        {"missing seenEmojis", R"({"emojisSent":0})", false, "seenEmojis"},
        {"null counter", R"({"emojisSent":null,"seenEmojis":0})", false, "emojisSent"},
        {"unknown key ignored", R"({"emojisSent":0,"seenEmojis":0,"future":{"x":[1]}})", true},
        {"null optional", R"({"emojisSent":0,"seenEmojis":0,"mood":null,"recentEmojis":null})", true},
        {"fraction counter", R"({"emojisSent":1.5,"seenEmojis":0})", false, "emojisSent"},
        {"integral float counter", R"({"emojisSent":3.0,"seenEmojis":0})", true},
        {"counter as text", R"({"emojisSent":"3","seenEmojis":0})", false, "emojisSent"},
        {"largest counter", R"({"emojisSent":9223372036854775807,"seenEmojis":-9223372036854775808})", true},
        {"counter past int64", R"({"emojisSent":9223372036854775808,"seenEmojis":0})", false, "emojisSent"},
        {"mood not text", R"({"emojisSent":0,"seenEmojis":0,"mood":5})", false, "mood"},
        {"lone high surrogate", R"({"emojisSent":0,"seenEmojis":0,"mood":"a\ud800"})", false, "mood"},
        {"lone low surrogate in a list",
         R"({"emojisSent":1,"seenEmojis":0,"recentEmojis":[{"char":"\udc00","mode":"notch"}]})", false,
         "recentEmojis[0].char"},
        {"surrogate pair", R"({"emojisSent":0,"seenEmojis":0,"mood":"\ud83c\udf19"})", true},
        {"date as text", R"({"emojisSent":0,"seenEmojis":0,"awayUntil":"tomorrow"})", false, "awayUntil"},
        {"emoji without sentAt", R"({"emojisSent":1,"seenEmojis":0,"lastEmoji":{"char":"x","mode":"notch"}})", true},
        {"emoji without mode", R"({"emojisSent":1,"seenEmojis":0,"lastEmoji":{"char":"x"}})", false, "lastEmoji.mode"},
        {"unknown emoji mode in list",
         R"({"emojisSent":2,"seenEmojis":0,"recentEmojis":[{"char":"x","mode":"notch"},{"char":"y","mode":"wall"}]})",
         false, "recentEmojis[1].mode"},
        {"null list element", R"({"emojisSent":0,"seenEmojis":0,"recentEmojis":[null]})", false, "recentEmojis[0]"},
        {"list not an array", R"({"emojisSent":0,"seenEmojis":0,"petCare":{}})", false, "petCare"},
        {"message without sentAt",
         R"({"emojisSent":0,"seenEmojis":0,"message":{"id":"6F1C2B34-9A0E-4C5D-8E7F-0123456789AB","text":"a","mode":"three"}})",
         false, "message.sentAt"},
        {"lowercase uuid", R"({"emojisSent":0,"seenEmojis":0,"seenPhotoId":"6f1c2b34-9a0e-4c5d-8e7f-0123456789ab"})", true},
        {"braced uuid", R"({"emojisSent":0,"seenEmojis":0,"seenPhotoId":"{6F1C2B34-9A0E-4C5D-8E7F-0123456789AB}"})",
         false, "seenPhotoId"},
        {"not a uuid", R"({"emojisSent":0,"seenEmojis":0,"seenPhotoId":"6F1C2B34-9A0E-4C5D-8E7F-0123456789AZ"})",
         false, "seenPhotoId"},
        {"look without setAt", R"({"emojisSent":0,"seenEmojis":0,"petLook":{"coat":"grey","accessory":"cap"}})", false,
         "petLook.setAt"},
        {"unknown care", R"({"emojisSent":0,"seenEmojis":0,"petCare":[{"care":"nap","at":1}]})", false, "petCare[0].care"},
        {"unknown kind", R"({"emojisSent":0,"seenEmojis":0,"petAdoption":{"kind":"fox","name":"R","adoptedAt":1}})",
         false, "petAdoption.kind"},
        {"top level array", R"([{"emojisSent":0,"seenEmojis":0}])", false},
        {"malformed", R"({"emojisSent":0,"seenEmojis":0)", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto outbox = Outbox::fromJson(QByteArray(c.json), &error);
        // The error text is printed here, so a row that should decode says why it did not.
        EXPECT_EQ(outbox.has_value(), c.decodes) << error.toStdString();
        if (!c.decodes) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(error.contains(QLatin1String(c.errorMentions))) << error.toStdString();
        }
    }
    // The table only proves that a null mood decodes; this shows that it ends up absent and not as
    // an empty text.
    const auto nullMood = Outbox::fromJson(R"({"emojisSent":0,"seenEmojis":0,"mood":null})");
    ASSERT_TRUE(nullMood);
    EXPECT_FALSE(nullMood->mood);
}

TEST(ReceiptsJson, CopiesTheSevenReceiptFieldsAndDecodesStrictly) {
    const Outbox o = fullOutbox();
    // The constructor picks the receipt fields out of the outbox. The values checked below differ
    // from the defaults, so a field that was not copied is noticed.
    const Receipts r(o);
    EXPECT_EQ(r.seenEmojis, 17);
    EXPECT_EQ(r.seenMessageId, idB);
    EXPECT_EQ(r.seenPhotoId, idA);
    EXPECT_EQ(r.petAdoption, o.petAdoption);
    EXPECT_EQ(r.petLook, o.petLook);
    EXPECT_EQ(r.petCare, o.petCare);
    EXPECT_EQ(r.lastSeen, o.lastSeen);
    EXPECT_EQ(Receipts::fromJson(r.toJson()), r);
    // As with the outbox, the counter is written even at zero.
    EXPECT_EQ(Receipts().toJson(), QByteArray(R"({"seenEmojis":0})"));
    // The first care entry is good, yet the second one spoils the whole record: bad entries are
    // not skipped.
    EXPECT_FALSE(Receipts::fromJson(R"({"seenEmojis":0,"petCare":[{"care":"feed","at":1},{"care":"x","at":2}]})"));
    // A valid lastSeen does not help, because the counter is required.
    EXPECT_FALSE(Receipts::fromJson(R"({"lastSeen":3})"));
}

TEST(RecordEquality, TextsCompareByCanonicalEquivalence) {
    // One text has é as the single code point U+00E9, the other as e followed by the combining
    // accent U+0301. They look the same and must compare equal although their lengths differ, 4
    // against 5 units.
    Message a{idA, QString::fromUtf8("caf\u00e9"), BannerMode::three, Date{1}};
    Message b = a;
    b.text = QString::fromUtf8("cafe\u0301");
    EXPECT_EQ(a, b);
    // Equivalence goes no further than that: dropping the accent makes a different text.
    b.text = QStringLiteral("cafe");
    EXPECT_NE(a, b);

    // The same holds for an optional text, here Å as one code point and as A with a combining
    // ring. An absent mood is still different from a present one.
    Outbox x, y;
    x.mood = QString::fromUtf8("\u00c5");
    y.mood = QString::fromUtf8("A\u030a");
    EXPECT_EQ(x, y);
    y.mood.reset();
    EXPECT_NE(x, y);
}

TEST(OutboxMerging, FoldsReceiptsIn) {
    // Every receipt field the table leaves alone must keep these values. emojisSent is no receipt,
    // so it has to survive each merge.
    Outbox base;
    base.seenEmojis = 7;
    base.seenPhotoId = idA;
    base.seenMessageId = idA;
    base.petCare = QList<PetAction>{{PetCare::feed, Date{5}}};
    base.lastSeen = Date{100};
    base.emojisSent = 3;

    // Without receipts the merge gives back the outbox unchanged.
    EXPECT_EQ(base.merging(std::nullopt), base);

    // Each kind of field has its own rule. Counts and lastSeen only move forward: 5 against 7
    // keeps 7, and 9 wins. Ids, pet records and the care list replace the old value whenever they
    // are present. For the care list present is not the same as filled: an empty list wipes the
    // old entries, an absent one keeps them.
    const struct {
        const char* name;
        std::function<void(Receipts&)> receipts;
        std::function<void(Outbox&)> expectedChange;
    } cases[] = {
        {"lower count keeps the outbox's", [](Receipts& r) { r.seenEmojis = 5; }, [](Outbox&) {}},
        {"higher count wins", [](Receipts& r) { r.seenEmojis = 9; }, [](Outbox& o) { o.seenEmojis = 9; }},
        {"absent ids keep the outbox's", [](Receipts&) {}, [](Outbox&) {}},
        {"present ids replace", [](Receipts& r) { r.seenPhotoId = idB; r.seenMessageId = idB; },
         [](Outbox& o) { o.seenPhotoId = idB; o.seenMessageId = idB; }},
        {"empty care list replaces", [](Receipts& r) { r.petCare = QList<PetAction>{}; },
         [](Outbox& o) { o.petCare = QList<PetAction>{}; }},
        {"pet records replace",
         [](Receipts& r) {
             r.petAdoption = PetAdoption{PetKind::cat, QStringLiteral("Mochi"), Date{1}};
             r.petLook = PetLook{};
         },
         [](Outbox& o) {
             o.petAdoption = PetAdoption{PetKind::cat, QStringLiteral("Mochi"), Date{1}};
             o.petLook = PetLook{};
         }},
        {"earlier lastSeen loses", [](Receipts& r) { r.lastSeen = Date{99}; }, [](Outbox&) {}},
        {"later lastSeen wins", [](Receipts& r) { r.lastSeen = Date{101}; }, [](Outbox& o) { o.lastSeen = Date{101}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Receipts r;
        c.receipts(r);
        // Starts from a copy of the base and applies only the expected change, so the comparison
        // also catches a merge that touches another field.
        Outbox expected = base;
        c.expectedChange(expected);
        EXPECT_EQ(base.merging(r), expected);
    }

    // With nothing to compare against, the receipts' time is taken as it is; when both sides lack
    // one, the result stays absent.
    Outbox noLastSeen;
    Receipts r;
    r.lastSeen = Date{5};
    EXPECT_EQ(noLastSeen.merging(r).lastSeen, Date{5});
    EXPECT_EQ(noLastSeen.merging(Receipts()).lastSeen, std::nullopt);
}

TEST(OutboxContent, WithoutReceiptsComparesOnlyContent) {
    const Outbox a = fullOutbox();
    // Only receipt fields are changed in the copy, so the two differ as a whole but match once
    // those are stripped.
    Outbox b = a;
    b.lastSeen = Date{1};
    b.seenEmojis = 99;
    b.petCare.reset();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.withoutReceipts(), b.withoutReceipts());
    // Stripping resets the fields to their defaults: a count of 0 and absent values.
    EXPECT_EQ(Receipts(a.withoutReceipts()), Receipts());

    // The number of emojis sent is content, so a difference there must survive the stripping.
    b.emojisSent += 1;
    EXPECT_NE(a.withoutReceipts(), b.withoutReceipts());
}

TEST(OutboxEmojis, NewestEmojis) {
    // The last emoji is also the final entry of the list. Asking for 5 must give three emojis, not
    // four, so it may not be added a second time.
    Outbox three;
    three.recentEmojis = QList<SentEmoji>{emoji("a"), emoji("b"), emoji("c")};
    three.lastEmoji = emoji("c");
    Outbox onlyLast;
    onlyLast.lastEmoji = emoji("z");
    Outbox emptyRecent = onlyLast;
    // A present but empty list must fall back to lastEmoji in the same way as an absent one.
    emptyRecent.recentEmojis = QList<SentEmoji>{};

    // The limit keeps the end of the list and its oldest-first order: 2 out of a, b, c gives b, c.
    // Zero or less gives nothing, even where the fallback could supply one, and the largest 64-bit
    // limit must not overflow the start position.
    const struct {
        const Outbox* outbox;
        qint64 limit;
        QList<SentEmoji> expected;
    } cases[] = {
        {&three, 0, {}},
        {&three, -3, {}},
        {&three, 5, {emoji("a"), emoji("b"), emoji("c")}},
        {&three, 2, {emoji("b"), emoji("c")}},
        {&three, std::numeric_limits<qint64>::max(), {emoji("a"), emoji("b"), emoji("c")}},
        {&onlyLast, 5, {emoji("z")}},
        {&emptyRecent, 1, {emoji("z")}},
        {&emptyRecent, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(c.outbox->newestEmojis(c.limit), c.expected);
    }
    EXPECT_TRUE(Outbox().newestEmojis(5).isEmpty());
}

TEST(OutboxEmojis, ShowStyle) {
    // The count is looked at first: zero or less shows nothing, even for a full-screen emoji. One
    // or two from the notch pour, three or more splash, and a newest emoji in full-screen mode
    // splashes from the first one.
    const struct {
        qint64 count;
        EmojiMode newest;
        ShowStyle expected;
    } cases[] = {
        {0, EmojiMode::fullScreen, ShowStyle::nothing},
        {-1, EmojiMode::notch, ShowStyle::nothing},
        {1, EmojiMode::notch, ShowStyle::pour},
        {2, EmojiMode::notch, ShowStyle::pour},
        {3, EmojiMode::notch, ShowStyle::splash},
        {1, EmojiMode::fullScreen, ShowStyle::splash},
        {std::numeric_limits<qint64>::max(), EmojiMode::notch, ShowStyle::splash},
    };
    for (const auto& c : cases)
        EXPECT_EQ(showStyle(c.count, c.newest), c.expected) << c.count;
    EXPECT_EQ(allCases<EmojiMode>(), (std::array{EmojiMode::notch, EmojiMode::fullScreen}));
    EXPECT_EQ(label(EmojiMode::notch), QStringLiteral("Out of the notch"));
    EXPECT_EQ(label(EmojiMode::fullScreen), QStringLiteral("Full screen"));
}

TEST(OutboxWhispers, PushingEarlierKeepsTheLastNine) {
    const Message m = whisper(100);
    // An outbox without a list of earlier whispers counts as empty, so the result holds just the
    // new message.
    EXPECT_EQ(Outbox().pushingEarlier(m), QList<Message>{m});

    Outbox full;
    // The optional needs a list before the loop may append through it.
    full.earlierMessages = QList<Message>{};
    for (int i = 0; i < 9; ++i)
        full.earlierMessages->append(whisper(i));
    const QList<Message> pushed = full.pushingEarlier(m);
    ASSERT_EQ(pushed.size(), 9);
    // The list was full at nine, so whisper 0 fell out and whisper 1 leads. The outbox itself is
    // not changed by the call, which is why its list can still be read here.
    EXPECT_EQ(pushed.first(), full.earlierMessages->at(1));
    EXPECT_EQ(pushed.last(), m);
}

TEST(Counts, SaturateInsteadOfOverflowing) {
    // Results beyond the 64-bit range stop at its edge, because signed overflow is undefined in
    // C++. Subtracting min from 0 would give 2^63, one more than max, so max is expected.
    // Subtracting max from -1 gives exactly min, which still fits, and max plus min is simply -1.
    // Negating the second operand and adding would fail here, since min has no positive
    // counterpart.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const struct {
        qint64 a, b, sum, difference;
    } cases[] = {
        {5, 3, 8, 2},
        {max, 1, max, max - 1},
        {min, -1, min, min + 1},
        {0, min, min, max},
        {-1, max, max - 1, min},
        {max, min, -1, max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(saturatingSub(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
}
