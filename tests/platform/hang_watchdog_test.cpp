#include "platform/hang_watchdog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace vm {
namespace {

// The watchdog's probe on virtual time: the main thread left its queue `away` seconds before the
// probe was queued, and runs the probe `blocked` seconds after that. A stall counts from when the
// main thread left its queue.
TEST(HangWatchdog, ReportsStallsFromAQuarterSecondUpToThirtySeconds) {
    const struct {
        const char* name;
        double away;
        double blocked;
        bool stopping; // the watchdog is told to stop during the long wait
        std::optional<double> reported;
    } cases[] = {
        {"answered in time", 0, 0.2, false, std::nullopt},
        {"a quarter second", 0, 0.25, false, 0.25},
        {"one second", 0, 1.0, false, 1.0},
        {"just under thirty seconds", 0, 29.9, false, 29.9},
        {"thirty seconds is sleep", 0, 30, false, std::nullopt},
        {"forty seconds is sleep", 0, 40, false, std::nullopt},
        {"stopping while blocked", 0, 1.0, true, std::nullopt},
        {"away an eighth before the probe, answered in time", 0.125, 0.1, false, std::nullopt},
        {"away an eighth before the probe, a quarter second in all", 0.125, 0.125, false, 0.25},
        {"already away past the threshold", 0.3, 0.01, false, 0.31},
        {"away so long it is sleep", 29.95, 0.1, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double now = 100;
        const double queuedAt = now;
        int posted = 0;
        const HangWatchdog::ProbeSteps steps{
            [&] { return now; },
            [&] { ++posted; },
            [&](double limit) {
                if (limit < 0) { // without a limit: until the probe runs (or the watchdog stops)
                    now = queuedAt + c.blocked;
                    return !c.stopping;
                }
                now = queuedAt + std::min(c.blocked, limit);
                return c.blocked < limit;
            },
        };
        const std::optional<double> got = HangWatchdog::probe(steps, HangWatchdog::Timing{}, queuedAt - c.away);
        EXPECT_EQ(posted, 1);
        ASSERT_EQ(got.has_value(), c.reported.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.reported, 1e-9);
        }
    }
}

// A measuring run lowers the reporting threshold through VELMARIN_HANG_MS and probes often
// enough to see stalls that short; anything else leaves the defaults.
TEST(HangWatchdog, TheThresholdComesFromTheEnvironmentOnlyWhenItIsAPositiveNumber) {
    const HangWatchdog::Timing standard;
    const struct {
        const char* value; // nullptr: unset
        double probeTimeout;
        double pause;
    } cases[] = {
        {nullptr, standard.probeTimeout, standard.pause},
        {"50", 0.05, 0.01},
        {"1000", 1.0, standard.pause},
        {"0", standard.probeTimeout, standard.pause},
        {"soon", standard.probeTimeout, standard.pause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            qputenv("VELMARIN_HANG_MS", c.value);
        else
            qunsetenv("VELMARIN_HANG_MS");
        const HangWatchdog::Timing t = HangWatchdog::Timing::fromEnvironment();
        EXPECT_DOUBLE_EQ(t.probeTimeout, c.probeTimeout);
        EXPECT_DOUBLE_EQ(t.pause, c.pause);
        EXPECT_DOUBLE_EQ(t.ignoreFrom, standard.ignoreFrom);
    }
    qunsetenv("VELMARIN_HANG_MS");
}

// The thread itself: with no grace at all every probe is a stall, so a report must arrive, on
// the main thread, as soon as the main thread runs its events.
TEST(HangWatchdog, ProbesFromItsThreadAndReportsOnTheMainThread) {
    QList<QThread*> reportedOn;
    {
        HangWatchdog watchdog([&](double seconds) {
            EXPECT_GE(seconds, 0.0);
            reportedOn.append(QThread::currentThread());
        }, HangWatchdog::Timing{0, 0.001, 30});
        watchdog.start();
        QElapsedTimer guard;
        guard.start();
        while (reportedOn.isEmpty() && guard.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } // stops and joins the thread
    ASSERT_FALSE(reportedOn.isEmpty());
    for (QThread* thread : reportedOn)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

// The watchdog probes only a main thread that stays away from its queue: a stall inside an event
// is reported from a quarter second, measured from the start of the turn that held the main thread
// (also when the watchdog had fallen asleep over an idle loop first); a short one is not.
TEST(HangWatchdog, ReportsAStallInsideAnEventWithoutProbingAnIdleLoop) {
    const struct {
        const char* name;
        int idleMs; // the loop sits idle this long before the stall
        double stall;
        bool reported;
    } cases[] = {
        {"a short busy moment", 0, 0.12, false},
        {"a stall of 0.6 s", 0, 0.6, true},
        {"a stall of 0.6 s after the app sat idle", 900, 0.6, true},
        {"a stall of 0.6 s after a moment without turns", 150, 0.6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QEventLoop loop;
        QList<double> reports;
        bool started = false;
        HangWatchdog watchdog([&](double seconds) {
            if (started)
                reports.append(seconds);
            loop.quit();
        }, HangWatchdog::Timing{});
        watchdog.start();
        QCoreApplication::processEvents();
        started = true;

        QObject target;
        bool stalled = false;
        QTimer::singleShot(c.idleMs, &target, [&] {
            QThread::usleep(static_cast<unsigned long>(c.stall * 1e6)); // the main thread is stuck
            stalled = true;
        });
        // A report is posted as soon as the probe comes back, right after the stall; none by a
        // second later is none.
        QTimer::singleShot(c.idleMs + static_cast<int>(c.stall * 1000) + 1000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(stalled);
        if (c.reported) {
            ASSERT_EQ(reports.size(), 1);
            EXPECT_GE(reports[0], c.stall); // the whole stall, from the turn's start
            EXPECT_LE(reports[0], c.stall + 0.05);
        } else {
            EXPECT_TRUE(reports.isEmpty());
        }
    }
}

} // namespace
} // namespace vm
