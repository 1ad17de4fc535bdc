#include "platform/task.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vm {
namespace {

Task<int> delayedValue(VirtualClock& clock, double seconds, int value) {
    co_await sleep(clock, seconds);
    co_return value;
}

Task<void> record(VirtualClock& clock, double seconds, std::string name, std::vector<std::string>& log) {
    co_await sleep(clock, seconds);
    log.push_back(name + "@" + std::to_string(static_cast<int>(clock.uptime(Clock::Kind::Suspending) - 1000)));
}

TEST(Task, DueTasksRunInOrderOfDueTimeThenOfScheduling) {
    VirtualClock clock;
    std::vector<std::string> log;
    spawn(record(clock, 5, "c", log));
    spawn(record(clock, 1, "a", log));
    spawn(record(clock, 5, "d", log));
    spawn(record(clock, 2, "b", log));
    clock.advance(4);
    EXPECT_EQ(log, (std::vector<std::string>{"a@1", "b@2"}));
    clock.advance(600);
    EXPECT_EQ(log, (std::vector<std::string>{"a@1", "b@2", "c@5", "d@5"}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(VirtualClock, DecimalStepsReachTimersOfTheSameSum) {
    VirtualClock clock;
    int fired = 0;
    clock.schedule(0.12, Clock::Kind::Suspending, [&] { ++fired; });
    clock.advance(0.12);
    EXPECT_EQ(fired, 1);
    clock.schedule(0.3, Clock::Kind::Continuous, [&] { ++fired; });
    for (int i = 0; i < 3; ++i)
        clock.advance(0.1);
    EXPECT_EQ(fired, 2);
}

TEST(Task, ValuesAndErrorsTravelThroughAwaits) {
    VirtualClock clock;
    int sum = 0;
    std::string error;
    auto failing = [](VirtualClock& c) -> Task<int> {
        co_await sleep(c, 1);
        throw std::runtime_error("boom");
    };
    auto body = [&]() -> Task<void> {
        sum += co_await delayedValue(clock, 3, 40);
        sum += co_await delayedValue(clock, 0, 2);
        try {
            co_await failing(clock);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    };
    auto h = spawn(body());
    EXPECT_FALSE(h.isDone());
    clock.advance(10);
    EXPECT_TRUE(h.isDone());
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(error, "boom");
}

TEST(Task, CancellationWakesASleepingTaskWithCancelled) {
    VirtualClock clock;
    std::vector<std::string> log;
    auto body = [&]() -> Task<void> {
        try {
            co_await sleep(clock, 600, Clock::Kind::Continuous);
            log.push_back("slept");
        } catch (const Cancelled&) {
            log.push_back("cancelled");
        }
        // Every later suspension point of a cancelled task throws at once.
        try {
            co_await sleep(clock, 1);
        } catch (const Cancelled&) {
            log.push_back("again");
        }
    };
    auto h = spawn(body());
    clock.advance(10);
    h.cancel();
    EXPECT_TRUE(log.empty()) << "the task wakes on the clock's next turn, not inside cancel()";
    clock.runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"cancelled", "again"}));
    EXPECT_TRUE(h.isDone());
    EXPECT_TRUE(h.isCancelled());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Task, AReplacedTaskNeverRunsPastItsSuspension) {
    VirtualClock clock;
    std::vector<std::string> log;
    ScopedTask slot;
    slot = spawn(record(clock, 3, "first", log));
    clock.advance(1);
    slot = spawn(record(clock, 3, "second", log));
    clock.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"second@4"}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Task, ATaskDiesWithItsContext) {
    VirtualClock clock;
    std::vector<std::string> log;
    auto* context = new QObject;
    auto h = spawn(record(clock, 5, "orphan", log), context);
    spawn(record(clock, 5, "free", log));
    delete context;
    EXPECT_TRUE(h.isDone());
    clock.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"free@5"}));
}

TEST(Task, ContinuousSleepsCountTheMachineSleep) {
    VirtualClock clock;
    std::vector<std::string> log;
    auto body = [&](Clock::Kind kind, std::string name) -> Task<void> {
        co_await sleep(clock, 60, kind);
        log.push_back(name);
    };
    spawn(body(Clock::Kind::Continuous, "continuous"));
    spawn(body(Clock::Kind::Suspending, "suspending"));
    clock.sleepMachine(120);
    clock.runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"continuous"}));
    clock.advance(60);
    EXPECT_EQ(log, (std::vector<std::string>{"continuous", "suspending"}));
}

class Emitter : public QObject {
    Q_OBJECT
signals:
    void value(int v, const QString& text);
};

TEST(Task, NextSignalReturnsTheArgumentsAndFailsWhenTheSenderDies) {
    VirtualClock clock;
    auto* emitter = new Emitter;
    std::vector<std::string> log;
    auto body = [&]() -> Task<void> {
        auto [v, text] = co_await nextSignal(emitter, &Emitter::value, clock);
        log.push_back(std::to_string(v) + text.toStdString());
        try {
            co_await nextSignal(emitter, &Emitter::value, clock);
        } catch (const Cancelled&) {
            log.push_back("sender gone");
        }
    };
    spawn(body());
    emit emitter->value(7, "x");
    delete emitter;
    EXPECT_EQ(log, (std::vector<std::string>{"7x", "sender gone"}));
}

// Three tasks through one gate, each inside for 2 s: they go one at a time, in order of
// arrival; a waiter that is cancelled or dies with its context gives up its turn, also when the
// gate was already handed to it (a has just left, b has not woken yet).
TEST(TaskGate, OneAtATimeInOrderAndGivingUpPassesTheTurnOn) {
    enum class Drop { none, cancel, kill };
    struct Case {
        const char* what;
        Drop drop;
        bool whenAdmitted; // b is dropped right after a left, else at 1 s, while waiting
        std::vector<std::string> expected;
    } cases[] = {
        {"all wait their turn", Drop::none, false,
         {"a in@0", "a out@2", "b in@2", "b out@4", "c in@4", "c out@6"}},
        {"b cancelled while waiting", Drop::cancel, false, {"a in@0", "a out@2", "c in@2", "c out@4"}},
        {"b dies while waiting", Drop::kill, false, {"a in@0", "a out@2", "c in@2", "c out@4"}},
        {"b cancelled once admitted", Drop::cancel, true, {"a in@0", "a out@2", "c in@2", "c out@4"}},
        {"b dies once admitted", Drop::kill, true, {"a in@0", "a out@2", "c in@2", "c out@4"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VirtualClock clock;
        TaskGate gate;
        std::vector<std::string> log;
        auto context = std::make_unique<QObject>();
        TaskHandle b;
        const auto drop = [&] {
            EXPECT_TRUE(gate.isBusy());
            if (k.drop == Drop::cancel)
                b.cancel();
            if (k.drop == Drop::kill)
                context.reset();
        };
        const auto inside = [&](std::string name) -> Task<void> {
            {
                const TaskGate::Pass pass = co_await gate.enter(clock);
                log.push_back(name + " in@" + std::to_string(int(clock.uptime(Clock::Kind::Suspending) - 1000)));
                co_await sleep(clock, 2);
                log.push_back(name + " out@" + std::to_string(int(clock.uptime(Clock::Kind::Suspending) - 1000)));
            }
            if (name == "a" && k.whenAdmitted)
                drop();
        };
        spawn(inside("a"));
        b = spawn(inside("b"), context.get());
        spawn(inside("c"));
        clock.advance(1);
        if (!k.whenAdmitted)
            drop();
        clock.advance(10);
        EXPECT_EQ(log, k.expected);
        EXPECT_FALSE(gate.isBusy());
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

// Work split by nextTurn runs in passes of the real event loop of their own (the loop goes back
// to wait between any two steps), however the first step was reached (a posted event, a timer),
// also where a zero-second timer set by the step would still fall due in the same pass.
TEST(Task, NextTurnResumesInALaterPassOfTheEventLoop) {
    QObject context;
    int passes = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context,
                     [&passes] { ++passes; });
    // A timer of the event loop's own (QTimer::singleShot(0) posts an event instead).
    auto zeroTimer = [&context](std::function<void()> f) {
        auto* timer = new QTimer(&context);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, f] {
            timer->deleteLater();
            f();
        });
        timer->start(0);
    };
    auto post = [&context](std::function<void()> f) { QMetaObject::invokeMethod(&context, f, Qt::QueuedConnection); };
    const struct {
        const char* name;
        std::function<void(std::function<void()>)> reach;
    } roads[] = {
        {"a posted event", post},
        {"a timer", zeroTimer},
        // The loop takes posted events first in a pass, then the timers due: a zero timer set by
        // the step would be due by then.
        {"a posted event with a timer due in its pass",
         [&](std::function<void()> f) {
             zeroTimer([&, f] {
                 zeroTimer([] {});
                 post(f);
             });
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        std::vector<int> at;
        QEventLoop loop;
        auto steps = [&]() -> Task<void> {
            for (int i = 0; i < 3; ++i) {
                at.push_back(passes);
                // Other work queued meanwhile, as a launch has it: it must not carry a step along.
                zeroTimer([] {});
                post([] {});
                co_await nextTurn();
            }
            at.push_back(passes);
            loop.quit();
        };
        road.reach([&] { spawn(steps(), &context); });
        QTimer guard;
        guard.callOnTimeout(&loop, &QEventLoop::quit);
        guard.start(5000); // should a step never be resumed
        loop.exec();
        ASSERT_EQ(at.size(), 4u);
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_LT(at[i - 1], at[i]) << "step " << i;
    }

    // Cancelled while it waits: Cancelled is thrown there, and nothing after it runs.
    bool pastTheTurn = false, cancelled = false;
    auto waiting = [&]() -> Task<void> {
        try {
            co_await nextTurn();
            pastTheTurn = true;
        } catch (const Cancelled&) {
            cancelled = true;
        }
    };
    TaskHandle handle = spawn(waiting(), &context);
    handle.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancelled || pastTheTurn; }, 5000));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(pastTheTurn);
}

} // namespace
} // namespace vm

#include "task_test.moc"
