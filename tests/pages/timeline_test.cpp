/*
 * Runs a page's timeline on a virtual clock and collects its ticks in a list: one a second while
 * the tab is shown, one an hour while it is hidden, and one at once when it is shown again.
 */
#include "notch/page.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>

namespace vm::test {
namespace {

struct TimelineFixture : ::testing::Test {
    VirtualClock clock;
    std::unique_ptr<NotchPage> page = std::make_unique<NotchPage>(PageContext{nullptr, {}, {}, &clock});
    // Not deleted here: it goes with the page, so this pointer dangles after `page.reset()`.
    PageTimeline* timeline = new PageTimeline(page.get());
    QList<Date> ticks;

    void SetUp() override {
        QObject::connect(timeline, &PageTimeline::ticked, [this](Date now) { ticks.append(now); });
    }
};

TEST_F(TimelineFixture, TicksEverySecondWhileShownAndKeepsTheLastTick) {
    const Date start = clock.now();
    EXPECT_EQ(timeline->now(), start);
    clock.advance(0.5);
    EXPECT_EQ(timeline->now(), start); // now is the last tick, not the clock
    // 0.5 + 2.5 = 3 s since the start, so the ticks of seconds 1, 2 and 3 have come.
    clock.advance(2.5);
    ASSERT_EQ(ticks.size(), 3);
    EXPECT_EQ(ticks.last(), start.adding(3));
    EXPECT_EQ(timeline->now(), start.adding(3));
}

TEST_F(TimelineFixture, HiddenTicksHourlyAndShowingAgainTicksAtOnce) {
    page->setShownTab(false);
    clock.advance(3599);
    EXPECT_TRUE(ticks.isEmpty());
    clock.advance(1);
    EXPECT_EQ(ticks.size(), 1);

    // Well short of the next hourly tick, so the second tick can come from showing the page alone.
    clock.advance(1000);
    page->setShownTab(true);
    ASSERT_EQ(ticks.size(), 2); // fresh at once
    EXPECT_EQ(timeline->now(), clock.now());
    // Then every second counted from that moment.
    clock.advance(0.999);
    EXPECT_EQ(ticks.size(), 2);
    clock.advance(0.001);
    EXPECT_EQ(ticks.size(), 3);
}

TEST_F(TimelineFixture, DiesWithItsPage) {
    EXPECT_EQ(clock.pendingTimers(), 1u);
    page.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(10); // nothing left to fire into a dead page
}

} // namespace
} // namespace vm::test
