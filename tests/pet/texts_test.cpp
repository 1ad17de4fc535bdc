// The pet home's texts: the stage caption with its plural, the feeling line and the last care.

#include "pet/pet_texts.h"

#include <gtest/gtest.h>

// Pins the exact wording of the stage caption, the feeling line and the last-care line by
// comparing whole strings. The last-care tests build a pet with a single care action at a fixed
// instant, then ask for the text a chosen number of seconds later. PrintTo sits in the global
// namespace beside QString, where GoogleTest finds it by argument-dependent lookup, so a failed
// comparison prints readable text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vm::test {
namespace {

// The days sit on both sides of each stage change: 2 and 3, 13 and 14, 59 and 60. Day 0 has its
// own wording instead of a count, and day 1 takes the singular.
TEST(PetTextsTest, TheStageCaptionNamesTheStageAndCountsTheDays) {
    const struct {
        PetKind kind;
        qint64 days;
        const char* caption;
    } cases[] = {
        {PetKind::cat, 0, "kitten · new today"},
        {PetKind::dog, 0, "puppy · new today"},
        {PetKind::cat, 1, "kitten · 1 day with you"},
        {PetKind::cat, 2, "kitten · 2 days with you"},
        {PetKind::dog, 3, "little one · 3 days with you"},
        {PetKind::cat, 13, "little one · 13 days with you"},
        {PetKind::cat, 14, "all grown up · 14 days with you"},
        {PetKind::dog, 59, "all grown up · 59 days with you"},
        {PetKind::cat, 60, "wise old friend · 60 days with you"},
        {PetKind::cat, 1200, "wise old friend · 1200 days with you"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(petStageCaption(c.kind, c.days), QString::fromUtf8(c.caption)) << c.days;
}

TEST(PetTextsTest, TheFeelingLineFollowsTheName) {
    EXPECT_EQ(petFeelingText(QStringLiteral("Mochi"), PetFeeling::sick),
              QStringLiteral("Mochi is poorly ♡ a meal will help"));
    EXPECT_EQ(petFeelingText(QStringLiteral("Mochi"), PetFeeling::lonely),
              QStringLiteral("Mochi misses you both"));
    EXPECT_EQ(petFeelingText(QStringLiteral("Rex"), PetFeeling::sleeping),
              QStringLiteral("Rex is fast asleep, shh"));
}

class LastCareTest : public ::testing::Test {
protected:
    // The care falls 100 s after adoption, the instant at100 holds, so an `after` of 59 makes it
    // exactly 59 s old.
    Pet pet(PetCare care, bool mine, QString name = QStringLiteral("Mochi")) const {
        Pet p;
        p.adoption = {PetKind::cat, name, start};
        p.care.append({{care, start.adding(100)}, mine});
        return p;
    }
    const Date start{800000000};
    const Date at100 = start.adding(100);
};

// Ages turn over at whole units: 59 s is still "just now", 60 s is 1m, 7200 s is 2h. The partner's
// name is expected in lower case, while the pet's keeps its capitals.
TEST_F(LastCareTest, SaysWhoDidWhatAndWhen) {
    const struct {
        PetCare care;
        bool mine;
        QString partner;
        double after;
        const char* text;
    } cases[] = {
        {PetCare::feed, true, QStringLiteral("Ben"), 59, "you fed Mochi just now"},
        {PetCare::feed, true, QStringLiteral("Ben"), 60, "you fed Mochi 1m ago"},
        {PetCare::pet, false, QStringLiteral("Ben"), 0, "ben cuddled Mochi just now"},
        {PetCare::play, false, QStringLiteral("BEN"), 7200, "ben played with Mochi 2h ago"},
        {PetCare::trick, true, QStringLiteral("Ben"), 3 * 86400, "you taught Mochi a trick 3d ago"},
        // A partner without a name is named neutrally, not left out.
        {PetCare::feed, false, QString(), 0, "your love fed Mochi just now"},
        {PetCare::feed, false, QStringLiteral("  "), 0, "your love fed Mochi just now"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(petLastCareText(pet(c.care, c.mine), c.partner, at100.adding(c.after)),
                  QString::fromUtf8(c.text));
    // A pet with no care yet gives an empty text.
    EXPECT_EQ(petLastCareText(Pet{}, QStringLiteral("Ben"), at100), QString());
}

// Chained QString::arg calls would fail here, since an inserted %1 would itself be replaced by the
// next call.
TEST_F(LastCareTest, NamesAreInsertedAsTyped) {
    EXPECT_EQ(petLastCareText(pet(PetCare::feed, false, QStringLiteral("%2 <b>x</b>")), QStringLiteral("%1"),
                              at100),
              QStringLiteral("%1 fed %2 <b>x</b> just now"));
}

} // namespace
} // namespace vm::test
