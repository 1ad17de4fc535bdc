#include "kit/tickers.h"

#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>

namespace vm {
namespace {

// The display's frame clock, fired by hand; records how often it is started.
struct ManualLink final : FrameClock {
    void start(Callback cb) override {
        callback = std::move(cb);
        ++starts;
    }
    void stop() override { callback = nullptr; }
    bool isRunning() const override { return bool(callback); }
    void frame() const { callback(0, 0); }
    Callback callback;
    int starts = 0;
};

// A ticker on a virtual clock, its frame clock fired by hand.
struct LinkedTicker {
    VirtualClock clock;
    ManualLink* link = nullptr;
    FrameTicker ticker{clock, [this] {
                           auto l = std::make_unique<ManualLink>();
                           link = l.get();
                           return l;
                       }};
};

TEST(FrameTicker, RunsOnlyWhileSomethingAnimates) {
    VirtualClock clock;
    FrameTicker ticker(clock);
    EXPECT_FALSE(ticker.isRunning());

    QObject a, b;
    QList<double> framesA;
    int framesB = 0;
    const double start = clock.uptime(Clock::Kind::Suspending);
    ticker.run(&a, [&](double now) {
        framesA.append(now - start);
        return framesA.size() < 3;
    });
    auto c = std::make_unique<QObject>();
    ticker.run(c.get(), [&](double) { return true; });
    ticker.run(&b, [&](double) { return ++framesB < 100; });
    ticker.run(&b, [&](double) { return false; }); // replaces the first animation of b
    EXPECT_TRUE(ticker.isRunning());

    for (int i = 0; i < 4; ++i) {
        clock.advance(1.0 / 60);
        ticker.tick();
    }
    // Each frame gets the clock's time; a finished or replaced animation is not called again.
    ASSERT_EQ(framesA.size(), 3);
    EXPECT_NEAR(framesA[0], 1.0 / 60, 1e-9);
    EXPECT_NEAR(framesA[2], 3.0 / 60, 1e-9);
    EXPECT_EQ(framesB, 0);
    EXPECT_FALSE(ticker.isRunning(&a));
    EXPECT_TRUE(ticker.isRunning(c.get()));

    c.reset(); // an animation whose owner is gone ends with it
    ticker.tick();
    EXPECT_FALSE(ticker.isRunning());
}

TEST(FrameTicker, AnimationStartedDuringAFrameWaitsForTheNext) {
    VirtualClock clock;
    FrameTicker ticker(clock);
    QObject a, b;
    int framesB = 0;
    ticker.run(&a, [&](double) {
        ticker.run(&b, [&](double) { return ++framesB < 2; });
        return false;
    });
    ticker.tick();
    EXPECT_EQ(framesB, 0);
    EXPECT_TRUE(ticker.isRunning(&b));
    ticker.tick();
    ticker.tick();
    EXPECT_EQ(framesB, 2);
    EXPECT_FALSE(ticker.isRunning());
}

TEST(FrameTicker, FramesComeFromTheDisplaysFrameClockOnlyWhileSomethingAnimates) {
    using Link = ManualLink;
    VirtualClock clock;
    Link* link = nullptr;
    int made = 0;
    FrameTicker ticker(clock, [&] {
        ++made;
        auto l = std::make_unique<Link>();
        link = l.get();
        return l;
    });
    EXPECT_EQ(made, 0); // nothing runs until something animates
    EXPECT_FALSE(ticker.isTicking());

    QObject a;
    QList<double> times;
    ticker.run(&a, [&](double now) {
        times.append(now);
        return times.size() < 2;
    });
    ASSERT_TRUE(link);
    EXPECT_TRUE(ticker.isTicking());
    clock.advance(0.25);
    link->frame();
    clock.advance(0.25);
    link->frame();
    const double now = ticker.now();
    EXPECT_EQ(times, (QList<double>{now - 0.25, now}));
    EXPECT_FALSE(ticker.isTicking()); // the last animation ended: no more frames

    ticker.run(&a, [](double) { return true; });
    EXPECT_TRUE(ticker.isTicking());
    ticker.stop(&a);
    EXPECT_FALSE(ticker.isTicking());
    EXPECT_EQ(made, 1); // one frame clock, started again as needed
    EXPECT_EQ(link->starts, 2);
}

TEST(FrameTicker, ARestingAnimationTakesNoFramesUntilItsWake) {
    LinkedTicker linked;
    VirtualClock& clock = linked.clock;
    ManualLink*& link = linked.link;
    FrameTicker& ticker = linked.ticker;
    QObject resting, busy;
    QList<double> frames;
    const double start = ticker.now();
    // Two frames, then a rest of a second, again and again.
    ticker.run(&resting, [&](double now) {
        frames.append(now - start);
        if (frames.size() % 2 == 0)
            ticker.restUntil(&resting, now + 1);
        return true;
    });
    clock.advance(0.1);
    ticker.tick();
    clock.advance(0.1);
    ticker.tick();
    EXPECT_TRUE(ticker.isRunning(&resting));
    EXPECT_FALSE(ticker.wantsFrames());
    EXPECT_FALSE(ticker.isTicking()); // nothing else animates: the frame clock stops
    ticker.tick();                    // a frame that comes anyway passes it by
    EXPECT_EQ(frames.size(), 2);

    clock.advance(0.999);
    EXPECT_FALSE(ticker.isTicking());
    clock.advance(0.001); // the wake brings its frame at once (the clock is stopped), then frames again
    EXPECT_TRUE(ticker.isTicking());
    EXPECT_EQ(link->starts, 2);
    clock.advance(0.05);
    ticker.tick();
    const QList<double> expected{0.1, 0.2, 1.2, 1.25};
    ASSERT_EQ(frames.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(frames[i], expected[i], 1e-9);

    // While another animation runs, the frame clock keeps going and the resting one is skipped.
    ticker.run(&busy, [](double) { return true; });
    clock.advance(0.1);
    ticker.tick(); // its second frame: resting again
    clock.advance(0.5);
    ticker.tick();
    EXPECT_TRUE(ticker.isTicking());
    EXPECT_EQ(frames.size(), 4);
    // Its wake, while the frame clock runs for the other, waits for the clock's next frame.
    clock.advance(0.4);
    EXPECT_EQ(frames.size(), 4);
    ticker.tick();
    ASSERT_EQ(frames.size(), 5);
    EXPECT_NEAR(frames[4], 2.25, 1e-9);

    // Stopping (or running anew) ends the rest and its timer.
    ticker.stop(&resting);
    EXPECT_EQ(clock.pendingTimers(), 0);
    auto gone = std::make_unique<QObject>();
    ticker.run(gone.get(), [&](double now) {
        ticker.restUntil(gone.get(), now + 1);
        return true;
    });
    ticker.tick();
    EXPECT_EQ(clock.pendingTimers(), 1);
    ticker.run(gone.get(), [](double) { return false; });
    EXPECT_EQ(clock.pendingTimers(), 0);
    // An animation whose owner is gone while it rests ends at its wake.
    ticker.run(gone.get(), [&](double now) {
        ticker.restUntil(gone.get(), now + 1);
        return true;
    });
    ticker.tick();
    gone.reset();
    ticker.stop(&busy);
    clock.advance(1);
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_FALSE(ticker.isTicking());
}

TEST(FrameTicker, PausedNobodyGetsFramesAndTheFrameClockStopsUntilResumed) {
    LinkedTicker linked;
    VirtualClock& clock = linked.clock;
    ManualLink*& link = linked.link;
    FrameTicker& ticker = linked.ticker;
    QObject running, resting, later;
    QList<double> frames;
    int restingFrames = 0, laterFrames = 0;
    const double start = ticker.now();
    ticker.run(&running, [&](double now) {
        frames.append(now - start);
        return true;
    });
    ticker.run(&resting, [&](double now) {
        if (++restingFrames == 1)
            ticker.restUntil(&resting, now + 1);
        return true;
    });
    clock.advance(0.1);
    link->frame();
    ASSERT_TRUE(ticker.isTicking());

    ticker.setPaused(true);
    EXPECT_FALSE(ticker.isTicking());
    ticker.run(&later, [&](double) { return ++laterFrames < 100; }); // started while paused
    clock.advance(5);                                                // the rest's wake passes too
    EXPECT_FALSE(ticker.isTicking());
    ticker.tick(); // a frame that comes anyway is no frame
    EXPECT_EQ(frames.size(), 1);
    EXPECT_EQ(restingFrames, 1);
    EXPECT_EQ(laterFrames, 0);
    EXPECT_TRUE(ticker.isRunning(&running) && ticker.isRunning(&resting) && ticker.isRunning(&later));

    // Back: every animation goes on from the first frame, at that frame's time.
    ticker.setPaused(false);
    EXPECT_TRUE(ticker.isTicking());
    clock.advance(0.1);
    link->frame();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_NEAR(frames[1], 5.2, 1e-9);
    EXPECT_EQ(restingFrames, 2);
    EXPECT_EQ(laterFrames, 1);

    // Paused with only resting animations, nothing starts the frame clock on resuming.
    ticker.stop(&running);
    ticker.stop(&later);
    ticker.restUntil(&resting, ticker.now() + 10);
    ticker.setPaused(true);
    ticker.setPaused(false);
    EXPECT_FALSE(ticker.isTicking());
}

TEST(MinuteTicker, FiresOnEveryMinuteBoundaryOfTheWallClock) {
    const QDateTime start(QDate(2026, 3, 1), QTime(17, 59, 42, 500), Qt::UTC);
    VirtualClock clock(Date::fromQDateTime(start));
    EXPECT_NEAR(MinuteTicker::secondsToNextMinute(clock.now()), 17.5, 1e-6);

    MinuteTicker ticker(clock);
    QList<QTime> fired;
    QObject::connect(&ticker, &MinuteTicker::minuteChanged,
                     [&](Date now) { fired.append(now.toQDateTime().time()); });
    ticker.start();

    clock.advance(17.4);
    EXPECT_TRUE(fired.isEmpty());
    clock.advance(0.2);
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired[0], QTime(18, 0));
    clock.advance(119.9);
    EXPECT_EQ(fired, (QList<QTime>{QTime(18, 0), QTime(18, 1), QTime(18, 2)}));

    // The user sets the clock back half an hour: the wait already running ends late once (the
    // minute did change), and from then on the calls fall on the new clock's boundaries.
    clock.setNow(clock.now().adding(-1800 + 20));
    clock.advance(60);
    EXPECT_EQ(fired.last(), QTime(17, 33, 20));
    clock.advance(40);
    EXPECT_EQ(fired.last(), QTime(17, 34));
    EXPECT_EQ(fired.size(), 5);

    ticker.stop();
    clock.advance(600);
    EXPECT_EQ(fired.last(), QTime(17, 34));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace vm
