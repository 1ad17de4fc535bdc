/*
 * Builds pets from two outboxes, this side's first and the partner's second, and checks how they
 * merge and what the result then reports. The merge tests cover whose adoption, care and look
 * count; the later ones give a pet's times and ask for its feeling, levels and stage. Times are
 * offsets from a fixed instant and the zone is passed in, so no result depends on when or where
 * the tests run.
 */
#include "model/pet.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace vm;

namespace {

// In seconds, the unit Date::adding is given here.
constexpr double hour = 3600;
constexpr double day = 86400;

const QTimeZone berlin("Europe/Berlin");

// 10:00 in Berlin on an ordinary summer day.
Date morning() {
    // From 10:00, an offset of 13 h lands on 23:00, 14 h on midnight and 21 h on 07:00 the next
    // day. No clock change falls in that night, so offsets and local hours stay in step.
    return Date::fromQDateTime(QDateTime(QDate(2024, 7, 10), QTime(10, 0), berlin));
}

// The default name keeps two adoptions at the same time equal, which the comparison of whole pets
// relies on.
PetAdoption adoption(Date at, const char* name = "Mochi") {
    return {PetKind::cat, QString::fromUtf8(name), at};
}

// Passing nullopt makes a side that never adopted. The look stays unset, so a test that needs one
// assigns it afterwards.
Outbox withCare(std::optional<PetAdoption> a, QList<PetAction> care) {
    Outbox o;
    o.petAdoption = std::move(a);
    o.petCare = std::move(care);
    return o;
}

} // namespace

TEST(PetMerge, AdoptionLookAndCare) {
    const Date t{1000};
    // Without an adoption on either side there is no pet at all.
    EXPECT_FALSE(Pet::from(Outbox(), Outbox()));

    // Only the partner adopted: this side's earlier care is left out; an action at exactly the
    // adoption stays.
    const Outbox mine = withCare(std::nullopt, {{PetCare::feed, t.adding(-1)}, {PetCare::pet, t}});
    const Outbox partner = withCare(adoption(t, "Biscuit"), {{PetCare::play, t}});
    const auto pet = Pet::from(mine, partner);
    ASSERT_TRUE(pet);
    EXPECT_EQ(pet->adoption, adoption(t, "Biscuit"));
    // Three actions go in; the feeding at 999 precedes the adoption at 1000 and drops out, leaving
    // two. ASSERT ends the test here on any other count, before the list is indexed.
    ASSERT_EQ(pet->care.size(), 2);
    EXPECT_EQ(pet->care[0].action.care, PetCare::pet); // equal times: mine first
    EXPECT_TRUE(pet->care[0].mine);
    EXPECT_EQ(pet->care[1].action.care, PetCare::play);
    EXPECT_FALSE(pet->care[1].mine);
    EXPECT_EQ(pet->look, PetLook{}); // nobody dressed it: peach, none, distant past

    // The earlier adoption wins from either side, and a tie goes to this side. The pet's name
    // shows whose adoption was taken.
    const struct {
        const char* name;
        Date mineAdopted, partnerAdopted;
        const char* winner;
    } adoptions[] = {
        {"earlier partner", t, t.adding(-1), "theirs"},
        {"earlier mine", t.adding(-1), t, "mine"},
        {"same instant", t, t, "mine"},
    };
    for (const auto& c : adoptions) {
        SCOPED_TRACE(c.name);
        const auto p = Pet::from(withCare(adoption(c.mineAdopted, "mine"), {}),
                                 withCare(adoption(c.partnerAdopted, "theirs"), {}));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->adoption.name, QString::fromUtf8(c.winner));
    }

    // For looks the later setAt wins, the reverse of adoptions, and a tie at 5 stays with this
    // side. Both looks date from long before the adoption at 1000 and still count, so the cut that
    // applies to care does not apply here. The partner's look counts although only this side
    // adopted.
    Outbox lookMine = withCare(adoption(t), {});
    Outbox lookTheirs;
    lookMine.petLook = PetLook{PetCoat::grey, PetAccessory::bow, Date{5}};
    lookTheirs.petLook = PetLook{PetCoat::choco, PetAccessory::cap, Date{5}};
    EXPECT_EQ(Pet::from(lookMine, lookTheirs)->look.coat, PetCoat::grey);
    lookTheirs.petLook->setAt = Date{6};
    EXPECT_EQ(Pet::from(lookMine, lookTheirs)->look.coat, PetCoat::choco);
}

// Equality of pets leaves out the mine flag: the same feeding at 5 comes once from this side and
// once from the partner. The last check keeps that from going too far, since another kind of care
// at the same time must still differ.
TEST(PetMerge, WhoDidAnActionDoesNotMakePetsDiffer) {
    const Date t{0};
    const auto a = Pet::from(withCare(adoption(t), {{PetCare::feed, Date{5}}}), Outbox());
    const auto b = Pet::from(withCare(adoption(t), {}), withCare(std::nullopt, {{PetCare::feed, Date{5}}}));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    const auto c = Pet::from(withCare(adoption(t), {{PetCare::pet, Date{5}}}), Outbox());
    EXPECT_NE(*a, *c);
}

TEST(PetFeelings, Rules) {
    const Date now = morning();
    // Where several feelings could apply, sick and recovering come before sleeping, and hungry
    // before what petting would give. Food runs out over 24 h and love over 36 h, with 0.3 as the
    // low mark: 17 h unfed leaves about 0.29 and is hungry, 16 h leaves 0.33 and is not; 26 h
    // unloved leaves about 0.28 and is lonely. Recovering needs a gap of over 48 h closed by a
    // feeding less than 6 h ago.
    const struct {
        const char* name;
        // Seconds before now; a negative value puts the adoption after now.
        double adoptedAgo;
        QList<std::pair<PetCare, double>> careAgo; // care, seconds before now
        double atOffset;                           // seconds added to now for the check
        PetFeeling expected;
    } cases[] = {
        {"just adopted", 0, {}, 0, PetFeeling::happy},
        {"48 h unfed exactly is not sick", 2 * day, {{PetCare::pet, 1 * hour}}, 0, PetFeeling::hungry},
        {"48 h and a moment is sick", 2 * day + 1, {{PetCare::pet, 1 * hour}}, 0, PetFeeling::sick},
        {"sick also at night", 2 * day + 1, {}, 14 * hour, PetFeeling::sick},
        {"recovering after a 50 h gap", 60 * hour, {{PetCare::feed, 51 * hour}, {PetCare::feed, 1 * hour}}, 0,
         PetFeeling::recovering},
        // The feeding at 00:00 tonight ends a 50 h gap; at 01:00 the pet is recovering, not asleep.
        {"recovering at night", 40 * hour, {{PetCare::feed, 36 * hour}, {PetCare::feed, -14 * hour}}, 15 * hour,
         PetFeeling::recovering},
        {"recovery over after 6 h", 60 * hour, {{PetCare::feed, 57 * hour}, {PetCare::feed, 6 * hour}, {PetCare::pet, 0}},
         0, PetFeeling::happy},
        // Adopted right at the checked time, so only the hour decides.
        {"22:59 awake", -(12 * hour + 59 * 60), {}, 12 * hour + 59 * 60, PetFeeling::happy},
        {"23:00 asleep", -13 * hour, {}, 13 * hour, PetFeeling::sleeping},
        {"06:59 asleep", -(20 * hour + 59 * 60), {}, 20 * hour + 59 * 60, PetFeeling::sleeping},
        {"07:00 awake", -21 * hour, {}, 21 * hour, PetFeeling::happy},
        {"fed 17 h ago is hungry even when just petted", 1 * day, {{PetCare::feed, 17 * hour}, {PetCare::pet, 0}}, 0,
         PetFeeling::hungry},
        {"loved 26 h ago is lonely", 2 * day, {{PetCare::trick, 26 * hour}, {PetCare::feed, 16 * hour}}, 0,
         PetFeeling::lonely},
        {"fed 16 h, loved 1 h ago is content", 1 * day, {{PetCare::feed, 16 * hour}, {PetCare::play, 1 * hour}}, 0,
         PetFeeling::content},
        {"future care counts as full", 1 * day, {{PetCare::feed, -5 * hour}, {PetCare::pet, -5 * hour}}, 0,
         PetFeeling::happy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<PetAction> care;
        // A negative age gives a time after now: -14 h becomes midnight tonight. Rows list their
        // care oldest first, and the list keeps that order.
        for (const auto& [what, ago] : c.careAgo)
            care.append({what, now.adding(-ago)});
        const auto pet = Pet::from(withCare(adoption(now.adding(-c.adoptedAgo)), care), Outbox());
        ASSERT_TRUE(pet);
        // Only the moment of the check moves with atOffset; adoption and care stay counted from
        // 10:00.
        EXPECT_EQ(pet->feeling(now.adding(c.atOffset), berlin), c.expected);
    }
}

TEST(PetFeelings, FeedingsThatFellOutOfTheListFallBackToTheAdoption) {
    // Adopted three days ago, fed once on the first day, then petted 12 times: the feeding is no
    // longer among the last 12 actions.
    const Date now = morning();
    const Date adopted = now.adding(-3 * day);
    QList<PetAction> care;
    // One petting an hour, oldest first: i = 0 falls 11 h ago and i = 11 exactly at now, which is
    // why lastLoved equals now.
    for (int i = 0; i < 12; ++i)
        care.append({PetCare::pet, now.adding(-(11 - i) * hour)});
    const auto pet = Pet::from(withCare(adoption(adopted), care), Outbox());
    ASSERT_TRUE(pet);
    // The list holds pettings alone, so lastFed gives the adoption, 72 h ago and past the 48 h
    // limit. The pet is sick, yet wasStarving stays false: it needs a feeding that closed the gap,
    // and this gap is still open.
    EXPECT_EQ(pet->lastFed(), adopted);
    EXPECT_EQ(pet->lastLoved(), now);
    EXPECT_FALSE(pet->wasStarving());
    EXPECT_EQ(pet->feeling(now, berlin), PetFeeling::sick);
}

TEST(PetFeelings, LastFedLovedAndStarving) {
    const Date t{0};
    const auto fresh = Pet::from(withCare(adoption(t), {}), Outbox());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->lastFed(), t);
    EXPECT_EQ(fresh->lastLoved(), t);
    EXPECT_FALSE(fresh->wasStarving());
    // Half of food's 24 h has passed. Love would be below zero after 48 of its 36 h, so the level
    // stops at 0.
    EXPECT_EQ(fresh->foodLevel(t.adding(day / 2)), 0.5);
    EXPECT_EQ(fresh->loveLevel(t.adding(2 * day)), 0.0);
    // The low level is reached exactly at 16 h 48 min (food) and 25 h 12 min (love), also on
    // dates far from the reference, so "above 0.3" turns false right there.
    for (const Date start : {t, Date{800000000.0}}) {
        const auto pet = Pet::from(withCare(adoption(start), {}), Outbox());
        // The comparison is exact on purpose of the boundary: 60480 of 86400 s is 0.7 gone, but 1
        // - 0.7 in doubles comes out slightly above 0.3. A formula that subtracts the fraction
        // from one would fail here and keep the pet fed a moment too long.
        EXPECT_EQ(pet->foodLevel(start.adding(16 * hour + 48 * 60)), 0.3);
        EXPECT_GT(pet->foodLevel(start.adding(16 * hour + 48 * 60 - 1)), 0.3);
        EXPECT_EQ(pet->loveLevel(start.adding(25 * hour + 12 * 60)), 0.3);
    }

    // The first feeding after a long gap since the adoption ends a starving spell too.
    const auto firstLate = Pet::from(withCare(adoption(t), {{PetCare::feed, t.adding(49 * hour)}}), Outbox());
    EXPECT_TRUE(firstLate->wasStarving());
    const auto exactly = Pet::from(withCare(adoption(t), {{PetCare::feed, t.adding(48 * hour)}}), Outbox());
    EXPECT_FALSE(exactly->wasStarving());
    // Only the last two feedings count.
    const auto laterFine = Pet::from(
        withCare(adoption(t), {{PetCare::feed, t.adding(49 * hour)}, {PetCare::feed, t.adding(50 * hour)}}), Outbox());
    // The last gap is 1 h, from 49 h to 50 h, so the 49 h gap before it no longer matters.
    EXPECT_FALSE(laterFine->wasStarving());
}

TEST(PetStages, ByWholeDays) {
    // Rows sit on both sides of each limit: young starts at 3 days, grown at 14, wise at 60. A
    // negative count is still a baby.
    const struct {
        qint64 days;
        PetStage stage;
    } cases[] = {{0, PetStage::baby}, {2, PetStage::baby},    {3, PetStage::young}, {13, PetStage::young},
                 {14, PetStage::grown}, {59, PetStage::grown}, {60, PetStage::wise}, {-4, PetStage::baby}};
    for (const auto& c : cases)
        EXPECT_EQ(petStage(c.days), c.stage) << c.days;
}
