/*
 * Checks the numbers and titles of the Together tiles, first as a plain function of its inputs and
 * a moment, then on a live page. The table cases call `together::tiles` with fixed local times, so
 * calendar edges such as clock changes and 29 February are exact. The page test then shows that a
 * change in the couple state updates the tiles without a tick, while the passing seconds reach
 * them through the timeline, which rests while the tab is hidden.
 */
#include "pages/support/pages.h"
#include "pages/together/together_model.h"
#include "pages/together/together_page.h"

#include <gtest/gtest.h>

#include <limits>

namespace vm::test {
namespace {

const QString dots = QStringLiteral("\u2026");

TEST(TogetherTiles, DateCounts) {
    struct Case {
        const char* what;
        // The time of day in it does not count: a start at 18:30 seen at 15:00 the same day
        // already gives 15 hours, because counting begins at that day's midnight.
        const char* since; // none: no date set
        const char* now;
        // Days are calendar days, and weekends are the Saturdays from the start day through today.
        // Hours are whole hours really elapsed, so clock changes show: 28 March 00:00 to 29 March
        // 12:00 is 36 hours on the clock face but 35 in fact. In "years later", 2,512 days and 15
        // hours make 60,303, plus one because the start lies in summer time and the end in winter
        // time.
        QStringList values; // days, weekends, hours, seconds, anniversary
        // Turns singular at one day left. A 29 February start has its anniversary on 1 March in a
        // common year, so 28 February 2027 still has one day to go.
        QString anniversaryTitle;
    } cases[] = {
        {"no date", nullptr, "2026-03-20 15:00", {dots, dots, dots, dots, dots}, "Days to your anniversary"},
        {"Friday start, that Friday", "2026-03-20 18:30", "2026-03-20 15:00",
         {"0", "0", "15", "54,000", "\u2661"}, "Happy anniversary!"},
        {"Friday start, the Saturday after", "2026-03-20 18:30", "2026-03-21 10:00",
         {"1", "1", "34", "122,400", "364"}, "Days to your anniversary"},
        {"Saturday start, that Saturday", "2026-03-21 09:00", "2026-03-21 12:00",
         {"0", "1", "12", "43,200", "\u2661"}, "Happy anniversary!"},
        {"Sunday start, the Friday after", "2026-03-22 00:00", "2026-03-27 23:59",
         {"5", "0", "143", "518,340", "360"}, "Days to your anniversary"},
        {"Sunday start, the Saturday after", "2026-03-22 00:00", "2026-03-28 00:00",
         {"6", "1", "144", "518,400", "359"}, "Days to your anniversary"},
        {"start today, a weekday", "2026-12-17 08:00", "2026-12-17 09:30",
         {"0", "0", "9", "34,200", "\u2661"}, "Happy anniversary!"},
        // The night of 29 March 2026 has 23 hours, that of 25 October 25.
        {"across the spring change", "2026-03-28 20:00", "2026-03-29 12:00",
         {"1", "1", "35", "126,000", "364"}, "Days to your anniversary"},
        {"across the autumn change", "2026-10-24 20:00", "2026-10-25 12:00",
         {"1", "1", "37", "133,200", "364"}, "Days to your anniversary"},
        {"years later", "2019-05-04 12:00", "2026-03-20 15:00",
         {"2,512", "359", "60,304", "217,094,400", "45"}, "Days to your anniversary"},
        {"the day before an anniversary", "2020-06-15 12:00", "2026-06-14 23:00",
         {"2,190", "313", "52,583", "189,298,800", "1"}, "Day to your anniversary"},
        {"on an anniversary", "2020-06-15 12:00", "2026-06-15 00:00",
         {"2,191", "313", "52,584", "189,302,400", "\u2661"}, "Happy anniversary!"},
        {"a 29 February lies before the next one", "2023-03-10 12:00", "2027-03-11 09:00",
         {"1,462", "209", "35,097", "126,349,200", "365"}, "Days to your anniversary"},
        {"29 February start, 28 February", "2024-02-29 12:00", "2027-02-28 12:00",
         {"1,095", "157", "26,292", "94,651,200", "1"}, "Day to your anniversary"},
        {"29 February start, 1 March", "2024-02-29 12:00", "2027-03-01 12:00",
         {"1,096", "157", "26,316", "94,737,600", "\u2661"}, "Happy anniversary!"},
        {"29 February start, leap year", "2024-02-29 12:00", "2028-02-29 08:00",
         {"1,461", "209", "35,072", "126,259,200", "\u2661"}, "Happy anniversary!"},
        // Nothing has passed yet: no weekend either, though the start is a Saturday.
        {"future Saturday start", "2026-03-28 10:00", "2026-03-20 15:00",
         {"0", "0", "0", "0", "8"}, "Days to your anniversary"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TogetherInputs in;
        if (k.since)
            in.since = local(k.since);
        // With no date set `since` stays empty, and every date tile shows the dots rather than a
        // zero.
        const auto tiles = together::tiles(in, local(k.now));
        ASSERT_EQ(tiles.size(), 6);
        // Tile 4, the emoji count, does not depend on the date and is left out, so the anniversary
        // is tile 5 but `values[4]`.
        const QStringList values{tiles[0].value, tiles[1].value, tiles[2].value, tiles[3].value, tiles[5].value};
        EXPECT_EQ(values, k.values);
        EXPECT_EQ(tiles[5].title, k.anniversaryTitle);
        EXPECT_EQ(tiles[3].highlight, k.since != nullptr); // the seconds in pink once a date is set
        // The start day itself counts as an anniversary, so its heart is highlighted too.
        EXPECT_EQ(tiles[5].highlight, k.values[4] == "\u2661");
        for (int i : {0, 1, 2, 4, 5})
            EXPECT_FALSE(tiles[i].heart);
        EXPECT_TRUE(tiles[3].heart);
    }
}

TEST(TogetherTiles, TitlesAndEmojis) {
    struct Case {
        // The sum is held at the ends of the 64-bit range instead of wrapping: 5 plus the largest
        // value stays the largest, and -5 plus the smallest stays the smallest. The note still
        // gives both counts as they came.
        qint64 mine, theirs;
        QString value, note;
    } cases[] = {
        {12, 30, "42", "you 12 · ben 30"},
        {0, 0, "0", "you 0 · ben 0"},
        {1200, 34000, "35,200", "you 1,200 · ben 34,000"},
        // The partner's count comes from their machine: a huge one holds at the top.
        {5, std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807", "you 5 · ben 9,223,372,036,854,775,807"},
        {-5, std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808",
         "you -5 · ben -9,223,372,036,854,775,808"},
    };
    for (const auto& k : cases) {
        // No date is set here, yet the emoji tile has its number; the name goes in as capitals and
        // must come out in lower case in the note.
        const auto tiles = together::tiles({std::nullopt, k.mine, k.theirs, QStringLiteral("BEN")}, local("2026-03-20 15:00"));
        EXPECT_EQ(tiles[4].value, k.value);
        EXPECT_EQ(tiles[4].note, k.note);
        EXPECT_EQ(tiles[4].title, "Emojis between you");
    }
    const auto tiles = together::tiles({}, local("2026-03-20 15:00"));
    // The sixth title is left out because it changes with the date; the cases above cover it.
    const QStringList titles{tiles[0].title, tiles[1].title, tiles[2].title, tiles[3].title, tiles[4].title};
    EXPECT_EQ(titles, QStringList({"Days together", "Weekends", "Hours", "Seconds", "Emojis between you"}));
    for (int i : {0, 1, 2, 3, 5})
        EXPECT_FALSE(tiles[i].note);
}

TEST(TogetherPageView, FollowsTheCoupleStateAndTheTimeline) {
    Couple c;
    // Set before the page is built, so that its first tiles are already worked out for 15:00.
    c.clock.setNow(local("2026-03-20 15:00"));
    PageContext context{c.stateA.get(), {}, {}, nullptr};
    TogetherPage page(context);
    EXPECT_EQ(page.tiles()[3].value, dots);

    c.stateA->setTogetherSince(local("2026-03-20 00:00"));
    // 15 hours since midnight are 54,000 s. No time has passed since the dots, so the state change
    // alone brought the new value.
    EXPECT_EQ(page.tiles()[3].value, "54,000");
    c.stateA->sendEmoji(QStringLiteral("🌸"), EmojiMode::notch);
    EXPECT_EQ(page.tiles()[4].value, "1");
    // The seconds run with the page's timeline.
    c.advance(2);
    EXPECT_EQ(page.tiles()[3].value, "54,002");
    page.setShownTab(false);
    c.advance(10);
    // Ten seconds are far less than the hourly tick of a hidden page, so the tile stands still.
    EXPECT_EQ(page.tiles()[3].value, "54,002");
    page.setShownTab(true);
    // Showing the tab catches up at once, with no further step of the clock: 54,002 + 10.
    EXPECT_EQ(page.tiles()[3].value, "54,012");
}

} // namespace
} // namespace vm::test
