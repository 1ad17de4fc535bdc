/*
 * Checks calendar arithmetic and hide deadlines against fixed instants, mostly around the hours
 * that daylight saving skips or repeats. Each table row gives wall-clock times and a zone; local()
 * or utc() turns them into a Date, and the result is compared with a hand-worked value. The two
 * zones are shared by the tests and change their clocks on different dates. The tests that pin the
 * current zone or replace the default locale change process-wide state and put it back before they
 * end.
 */
#include "model/calendar.h"
#include "model/hide.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace vm;

namespace {

const QTimeZone berlin("Europe/Berlin");
const QTimeZone newYork("America/New_York");

// An unambiguous wall-clock time in a zone, "yyyy-MM-dd HH:mm:ss".
Date local(const char* text, const QTimeZone& zone) {
    // The text carries no zone, so only its date and time are taken from the parsed value and then
    // rebuilt in the wanted zone.
    const QDateTime naive = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return Date::fromQDateTime(QDateTime(naive.date(), naive.time(), zone));
}

Date utc(const char* iso) {
    // The trailing Z in the text makes Qt read it as UTC; without it the same digits would mean
    // the machine's local time.
    return Date::fromQDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

} // namespace

TEST(Calendar, ZonesAreAvailable) {
    // An invalid zone here means the system's time zone data lacks the name, which would make
    // failures in the other tests misleading.
    ASSERT_TRUE(berlin.isValid());
    ASSERT_TRUE(newYork.isValid());
}

TEST(Calendar, InstantOfSkippedAndRepeatedTimes) {
    // Berlin jumps from 02:00 to 03:00 at 01:00 UTC on 31 March, so the missing 02:30 becomes
    // 01:00 UTC, not 01:30. On 27 October 02:30 happens twice, at 00:30 and 01:30 UTC, and the
    // earlier one is expected. New York follows the same two rules: its jump is at 07:00 UTC, and
    // its first 01:30 is still at UTC-4, hence 05:30.
    const struct {
        const char* name;
        QDate day;
        QTime time;
        const QTimeZone* zone;
        const char* expectedUtc;
    } cases[] = {
        {"ordinary winter", QDate(2024, 1, 15), QTime(6, 0), &berlin, "2024-01-15T05:00:00Z"},
        {"ordinary summer", QDate(2024, 7, 15), QTime(6, 0), &berlin, "2024-07-15T04:00:00Z"},
        {"skipped: the moment of the jump", QDate(2024, 3, 31), QTime(2, 30), &berlin, "2024-03-31T01:00:00Z"},
        {"repeated: the first", QDate(2024, 10, 27), QTime(2, 30), &berlin, "2024-10-27T00:30:00Z"},
        {"skipped in New York", QDate(2024, 3, 10), QTime(2, 15), &newYork, "2024-03-10T07:00:00Z"},
        {"repeated in New York", QDate(2024, 11, 3), QTime(1, 30), &newYork, "2024-11-03T05:30:00Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instantOf(c.day, c.time, *c.zone), utc(c.expectedUtc)) << c.name;
}

TEST(Calendar, DaysBetween) {
    // Midnights crossed are counted, not blocks of 24 hours: two minutes around midnight make 1,
    // while almost a full day inside one date makes 0. From noon on 30 March to 00:30 on 1 April
    // only 35.5 hours pass, yet the answer is 2. A later "from" gives 0, never a negative count.
    const struct {
        const char* name;
        const char* from;
        const char* to;
        const QTimeZone* zone;
        qint64 expected;
    } cases[] = {
        {"23:59 yesterday to 00:01 today", "2024-05-01 23:59:00", "2024-05-02 00:01:00", &berlin, 1},
        {"same day", "2024-05-01 00:00:00", "2024-05-01 23:59:59", &berlin, 0},
        {"backwards", "2024-05-09 12:00:00", "2024-05-01 12:00:00", &berlin, 0},
        {"across spring forward", "2024-03-30 12:00:00", "2024-04-01 00:30:00", &berlin, 2},
        {"across fall back", "2024-10-26 23:30:00", "2024-10-27 23:30:00", &berlin, 1},
        {"a year with 29 February", "2024-01-01 08:00:00", "2025-01-01 07:00:00", &newYork, 366},
    };
    for (const auto& c : cases)
        EXPECT_EQ(daysBetween(local(c.from, *c.zone), local(c.to, *c.zone), *c.zone), c.expected) << c.name;

    // The zone decides the day: 23:30 UTC is already the next day in Berlin, not in New York.
    EXPECT_EQ(daysBetween(utc("2024-05-01T12:00:00Z"), utc("2024-05-01T23:30:00Z"), berlin), 1);
    // 23:30 UTC is 19:30 on 1 May in New York but 01:30 on 2 May in Berlin.
    EXPECT_EQ(daysBetween(utc("2024-05-01T12:00:00Z"), utc("2024-05-01T23:30:00Z"), newYork), 0);
    // Wild values from the other machine stay in range.
    EXPECT_GT(daysBetween(Date{-1e300}, Date{1e300}, berlin), 1000000);
}

TEST(Calendar, DaysUntilAnniversary) {
    // The time of day plays no part: 23:59 on the eve still gives 1. A 29 February counts as 1
    // March in a common year, but keeps its own date in a leap year. So from 2 March 2023 the next
    // one is 29 February 2024, 364 days ahead, while on 1 March 2024 it has just passed and the
    // next is 1 March 2025, 365 days ahead.
    const struct {
        const char* name;
        const char* since;
        const char* now;
        qint64 expected;
    } cases[] = {
        {"on the day", "2019-06-14 00:00:00", "2024-06-14 21:00:00", 0},
        {"since is today", "2024-06-14 00:00:00", "2024-06-14 09:00:00", 0},
        {"the day before", "2019-06-14 00:00:00", "2024-06-13 23:59:00", 1},
        {"1 March seen on 2 March, 28-day February ahead", "2020-03-01 00:00:00", "2022-03-02 10:00:00", 364},
        {"1 March seen on 2 March, 29-day February ahead", "2020-03-01 00:00:00", "2023-03-02 10:00:00", 365},
        {"29 February seen on 28 February of a common year", "2020-02-29 00:00:00", "2023-02-28 10:00:00", 1},
        {"29 February falls on 1 March in a common year", "2020-02-29 00:00:00", "2023-03-01 10:00:00", 0},
        {"29 February seen on 2 March before a leap year", "2020-02-29 00:00:00", "2023-03-02 10:00:00", 364},
        {"29 February in a leap year", "2020-02-29 00:00:00", "2024-02-28 10:00:00", 1},
        {"29 February on the day", "2020-02-29 00:00:00", "2024-02-29 10:00:00", 0},
        {"1 March in a leap year is no anniversary of 29 February", "2020-02-29 00:00:00", "2024-03-01 10:00:00", 365},
        {"across spring forward", "2020-04-01 00:00:00", "2024-03-30 12:00:00", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(daysUntilAnniversary(local(c.since, berlin), local(c.now, berlin), berlin), c.expected) << c.name;
}

TEST(Hiding, Until) {
    // An hour is elapsed time: 01:30 plus one hour on the night of the jump reads 03:30. "Until
    // tomorrow" is the next 06:00 strictly after now, so 05:59:59 waits one second and 06:00
    // exactly waits a whole day. On clock-change nights 06:00 uses the new offset: 04:00 UTC in
    // Berlin in March, 11:00 UTC in New York in November.
    const struct {
        const char* name;
        Hide hide;
        const char* now;
        const QTimeZone* zone;
        Date expected;
    } cases[] = {
        {"hour", Hide::hour, "2024-05-01 12:00:00", &berlin, local("2024-05-01 13:00:00", berlin)},
        {"hour across midnight", Hide::hour, "2024-05-01 23:30:00", &berlin, local("2024-05-02 00:30:00", berlin)},
        {"hour into the skipped hour", Hide::hour, "2024-03-31 01:30:00", &berlin, local("2024-03-31 03:30:00", berlin)},
        {"05:59:59", Hide::untilTomorrow, "2024-05-01 05:59:59", &berlin, local("2024-05-01 06:00:00", berlin)},
        {"06:00 exactly", Hide::untilTomorrow, "2024-05-01 06:00:00", &berlin, local("2024-05-02 06:00:00", berlin)},
        {"23:30", Hide::untilTomorrow, "2024-05-01 23:30:00", &berlin, local("2024-05-02 06:00:00", berlin)},
        {"night of spring forward", Hide::untilTomorrow, "2024-03-30 23:30:00", &berlin, utc("2024-03-31T04:00:00Z")},
        {"night of fall back", Hide::untilTomorrow, "2024-11-02 22:00:00", &newYork, utc("2024-11-03T11:00:00Z")},
        {"until back", Hide::untilBack, "2024-05-01 12:00:00", &berlin, Date::distantFuture()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(until(c.hide, local(c.now, *c.zone), *c.zone), c.expected) << c.name;

    // Arrays compare element by element, so this fixes the order of the choices as well as their
    // number.
    EXPECT_EQ(allCases<Hide>(), (std::array{Hide::hour, Hide::untilTomorrow, Hide::untilBack}));
    EXPECT_EQ(label(Hide::hour), QStringLiteral("1 Hour"));
    EXPECT_EQ(label(Hide::untilTomorrow), QStringLiteral("Until Tomorrow"));
    EXPECT_EQ(label(Hide::untilBack), QStringLiteral("Until I'm Back"));
}

TEST(Calendar, CurrentZoneCanBePinned) {
    setCurrentTimeZone(newYork);
    EXPECT_EQ(currentTimeZone(), newYork);
    // No zone is passed, so the pinned one decides: 12:00 UTC is 08:00 in New York in May.
    EXPECT_EQ(hourOfDay(utc("2024-05-01T12:00:00Z")), 8);
    // An empty value removes the pin, which also keeps it from reaching tests that run later in
    // the process.
    setCurrentTimeZone(std::nullopt);
    EXPECT_EQ(currentTimeZone(), QTimeZone::systemTimeZone());
}

// The short time never shows seconds, whatever the locale's short style holds (C's has them).
TEST(Calendar, ShortTimeHasNoSecondsInAnyLocale) {
    // The seconds are not zero, so a format that lets them through shows ":02" and fails the
    // comparison.
    const Date at = local("2026-03-10 15:48:02", berlin);
    const std::pair<const char*, const char*> cases[] = {
        {"C", "15:48"},     {"en_US", "3:48 PM"}, {"fr_FR", "15:48"},    {"de_DE", "15:48"},
        {"fi_FI", "15.48"}, {"ja_JP", "15:48"},   {"ko_KR", "오후 3:48"},
    };
    for (const auto& [name, expected] : cases) {
        const QLocale locale{QString::fromLatin1(name)};
        // Qt's locale data may space a day period narrowly.
        EXPECT_EQ(shortTime(at, locale, berlin).replace(QChar(0x202F), u' '), QString::fromUtf8(expected)) << name;
        // Checks the pattern itself as well, not just its output for one moment.
        EXPECT_FALSE(shortTimeFormat(locale).contains(u's')) << name;
    }
    EXPECT_EQ(shortTimeFormat(QLocale::c()), QStringLiteral("HH:mm"));
    // The default locale is the one the app runs in.
    const QLocale saved;
    // The default locale is process-wide. The copy taken above holds the earlier one, and the last
    // line of the test puts it back.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(shortTime(at, QLocale(), berlin), QStringLiteral("15:48"));
    QLocale::setDefault(saved);
}
