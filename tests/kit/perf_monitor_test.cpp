/*
 * Drives a frame-drop monitor through simulated time and checks its verdicts, log lines and
 * metrics. The FrameTally tests feed frame times straight in and read the spans or finished
 * reports. The fixture tests go through PerfMonitor: begin() leads to makeLink for a frame clock,
 * tick() moves the virtual clock and calls the stored callback, and results come back through
 * Diagnostics. Several loops tick until the monitor stops its clock, so the monitor decides where
 * a span ends, not the test.
 */
#include "kit/perf_monitor.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>


namespace vm {
namespace {

// A frame clock the test ticks by hand.
class ManualFrameClock final : public FrameClock {
public:
    void start(Callback cb) override { callback = std::move(cb); running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    Callback callback;
    bool running = false;
};

// 1/64 s: a frame period that binary doubles hold exactly, so gap arithmetic has no rounding.
constexpr double P = 1.0 / 64.0;

class PerfMonitorTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so diag and monitor come last: options() reads dir
    // and clock, and makeLink touches screen, linksMade and current.
    PerfMonitorTest() : diag(options()), monitor(diag, clock, [this] { return makeLink(); }) {}

    Diagnostics::Options options() {
        Diagnostics::Options o;
        o.logsFolder = dir.path();
        o.clock = &clock;
        o.systemLog = [](const QString&) {};
        return o;
    }
    // Counts requests, including those refused for want of a screen. Ownership goes to the caller,
    // so current is a borrowed pointer to the newest link.
    std::unique_ptr<FrameClock> makeLink() {
        ++linksMade;
        if (!screen)
            return nullptr;
        auto link = std::make_unique<ManualFrameClock>();
        current = link.get();
        return link;
    }
    // Moves monotonic time to `t` seconds after the test began.
    void at(double t) { clock.advance(base + t - clock.uptime(Clock::Kind::Suspending)); }
    // Ticks the current frame clock at `t` with `period`, moving time along.
    void tick(double t, double period = P) {
        // Time moves before the callback runs, so code that reads the clock agrees with the
        // frame's timestamp. A failed assertion below leaves just this helper, not the calling
        // test.
        at(t);
        ASSERT_TRUE(current && current->running);
        current->callback(base + t, base + t + period);
    }
    QStringList perfLines() const { return diag.lines().filter(QStringLiteral("[me] [perf] ")); }
    static QString textOf(const QString& line) { return line.mid(line.indexOf(QStringLiteral("[perf]"))); }

    QTemporaryDir dir;
    VirtualClock clock;
    const double base = clock.uptime(Clock::Kind::Suspending);
    bool screen = true;
    int linksMade = 0;
    ManualFrameClock* current = nullptr;
    Diagnostics diag;
    PerfMonitor monitor;
};

// The expected drops are the gap rounded to whole periods, less one and not below zero: 1.4 gives
// 0, 1.5 rounds up to 2 and gives 1, 6.4 gives 5.
TEST(FrameTally, GapsCountFramesAndDroppedFrames) {
    struct Case {
        double periods;
        int dropped;
    } cases[] = {{1.0, 0}, {0.5, 0}, {1.4, 0}, {1.5, 1}, {2.49, 1}, {3.0, 2}, {6.4, 5}};
    for (const Case& c : cases) {
        FrameTally tally;
        tally.add("s", 0, 100);
        tally.frame(1.0, 1.0 + P); // the first frame only starts the count
        EXPECT_EQ(tally.spans()[0].frames, 0);
        tally.frame(1.0 + c.periods * P, 1.0 + (c.periods + 1) * P);
        EXPECT_EQ(tally.spans()[0].frames, 1) << c.periods;
        EXPECT_EQ(tally.spans()[0].dropped, c.dropped) << c.periods;
        EXPECT_NEAR(tally.spans()[0].worst, c.periods * P, 1e-12);
    }
}

// The percentage is drops over frames plus drops, cut to a whole number: 9 / (91 + 9) is 9%, and 6
// / (101 + 6) is 5.6%, shown as 5%. A share of 10% is enough for LAGGED, and so is a single frame
// of 110 ms, while 99 ms still passes. The 0.11 s gap is 7.04 periods, hence 6 drops.
TEST(FrameTally, VerdictFromDroppedShareAndWorstFrame) {
    struct Case {
        const char* what;
        int single, doubled; // gaps of one and of two periods
        double longGap;      // one extra gap in seconds, 0 for none
        QString expected;
    } cases[] = {
        {"9% dropped", 82, 9, 0, "[perf] s smooth: 91 frames at 64 Hz, 9 dropped (9%), worst frame 31 ms"},
        {"10% dropped", 80, 10, 0, "[perf] s LAGGED: 90 frames at 64 Hz, 10 dropped (10%), worst frame 31 ms"},
        {"one 0.11 s frame", 100, 0, 0.11, "[perf] s LAGGED: 101 frames at 64 Hz, 6 dropped (5%), worst frame 110 ms"},
        {"one 0.099 s frame", 100, 0, 0.099, "[perf] s smooth: 101 frames at 64 Hz, 5 dropped (4%), worst frame 99 ms"},
        {"no frame at all", 0, 0, 0, "[perf] s smooth: 0 frames at 64 Hz, 0 dropped (0%), worst frame 0 ms"},
    };
    for (const Case& c : cases) {
        std::vector<double> gaps(size_t(c.single), P);
        gaps.insert(gaps.end(), size_t(c.doubled), 2 * P);
        if (c.longGap > 0)
            gaps.push_back(c.longGap);
        // The end is summed in the same order as the frame times below, so the last frame lands
        // exactly on it even though 0.11 has no exact binary form.
        double t = 0;
        for (double g : gaps)
            t += g;
        FrameTally tally;
        tally.add("s", 0, t);
        // With no gaps the span ends at 0, and this first frame already returns its report.
        std::vector<FrameTally::Report> reports = tally.frame(0, P);
        t = 0;
        for (double g : gaps) {
            ASSERT_TRUE(reports.empty());
            t += g;
            reports = tally.frame(t, t + P);
        }
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].line.toStdString(), c.expected.toStdString()) << c.what;
        EXPECT_TRUE(tally.isEmpty());
    }
}

// The first tick starts the count, so a 0.7 s span at 60 Hz closes on tick 42 with 41 frames, and
// at 120 Hz on tick 84 with 83.
TEST_F(PerfMonitorTest, SpanOnRealRatesReportsOneLineAndFramesMetric) {
    struct Case {
        double hz;
        QString expected;
    } cases[] = {
        {60, "[perf] notch open smooth: 41 frames at 60 Hz, 0 dropped (0%), worst frame 17 ms"},
        {120, "[perf] notch open smooth: 83 frames at 120 Hz, 0 dropped (0%), worst frame 8 ms"},
    };
    for (const Case& c : cases) {
        const double start = 10.0 * (&c - cases);
        at(start);
        monitor.begin("notch open", 0.7);
        const int before = perfLines().size();
        for (int k = 1; monitor.isFrameClockRunning(); ++k)
            tick(start + k / c.hz, 1 / c.hz);
        ASSERT_EQ(perfLines().size(), before + 1);
        EXPECT_EQ(textOf(perfLines().last()).toStdString(), c.expected.toStdString());
        const Metric& m = diag.pendingMetrics().last();
        EXPECT_EQ(m.kind, Metric::Kind::frames);
        EXPECT_EQ(m.name, "notch open");
        EXPECT_EQ(m.frames, c.hz == 60 ? 41 : 83);
        EXPECT_EQ(m.dropped, 0);
        EXPECT_EQ(m.detail, QString::number(c.hz) + " Hz");
        EXPECT_NEAR(m.ms, 1000 / c.hz, 1e-6);
    }
}

TEST_F(PerfMonitorTest, OverlappingSpansShareFramesAndTheLinkStopsAfterTheLast) {
    EXPECT_EQ(monitor.animating(), "none");
    at(0);
    monitor.begin("notch open", 0.5);
    tick(P);
    tick(2 * P);
    monitor.begin("home tab", 0.25); // begun at 2P, ends at 2P + 0.25
    monitor.begin("home tab", 0.25);
    EXPECT_EQ(linksMade, 1);
    // Names are sorted, not in order of start, and a repeated name is listed twice.
    EXPECT_EQ(monitor.animating(), "home tab + home tab + notch open");

    int k = 3;
    while (perfLines().size() < 2)
        tick(k++ * P);
    EXPECT_EQ(k - 1, 18); // 2P + 0.25 = 18P
    // The link was already ticking at 2P, so ticks 3 to 18 each close a gap: 16 frames, with none
    // spent on starting the count.
    EXPECT_TRUE(textOf(perfLines()[0]).startsWith("[perf] home tab smooth: 16 frames"));
    EXPECT_EQ(perfLines()[1], perfLines()[0]);
    EXPECT_TRUE(monitor.isFrameClockRunning());
    EXPECT_EQ(monitor.animating(), "notch open");

    while (monitor.isFrameClockRunning())
        tick(k++ * P);
    // 0.5 s is 32P; tick 1 starts the count and ticks 2 to 32 give the 31 frames.
    EXPECT_EQ(k - 1, 32);
    EXPECT_TRUE(textOf(perfLines().last()).startsWith("[perf] notch open smooth: 31 frames"));
    EXPECT_EQ(monitor.animating(), "none");

    // After the link stopped, a new span counts afresh: the long idle gap is no dropped frame.
    at(100);
    monitor.begin("pour 🐟", 4 * P);
    EXPECT_EQ(linksMade, 2);
    for (int i = 1; monitor.isFrameClockRunning(); ++i)
        tick(100 + i * P);
    EXPECT_EQ(textOf(perfLines().last()), "[perf] pour 🐟 smooth: 3 frames at 64 Hz, 0 dropped (0%), worst frame 16 ms");
}

TEST_F(PerfMonitorTest, SpansWithoutAScreenWaitForALaterLink) {
    screen = false;
    // makeLink returns null here, so the span stays listed with no clock to close it.
    monitor.begin("banner scroll", 0.05);
    EXPECT_FALSE(monitor.isFrameClockRunning());
    EXPECT_EQ(monitor.animating(), "banner scroll");
    screen = true;
    at(1);
    monitor.begin("splash 💖", 0.05);
    // 0.05 s is 3.2 periods, so the splash span ends on tick 4, which gives 3 frames.
    for (int i = 1; monitor.isFrameClockRunning(); ++i)
        tick(1 + i * P);
    ASSERT_EQ(perfLines().size(), 2);
    EXPECT_TRUE(textOf(perfLines()[0]).startsWith("[perf] banner scroll smooth: 0 frames")); // ended before it
    EXPECT_TRUE(textOf(perfLines()[1]).startsWith("[perf] splash 💖 smooth: 3 frames"));
}

TEST_F(PerfMonitorTest, HangReportNamesSpansAndTheLastEventThatWasNotItsOwn) {
    diag.log("tap: emoji 🐟");
    const QString tapLine = diag.lines().last();
    diag.log("[perf] something of the monitor");
    EXPECT_EQ(monitor.lastEvent(), tapLine);

    monitor.begin("notch close", 0.7);
    monitor.begin("home tab", 0.5);
    // The log line shows whole milliseconds, while the metric keeps 1000.4.
    monitor.reportHang(1.0004);
    EXPECT_EQ(textOf(diag.lines().last()),
              "[perf] HANG main thread blocked 1000 ms · animating: home tab + notch close · last event: " + tapLine);
    const Metric& m = diag.pendingMetrics().last();
    EXPECT_EQ(m.kind, Metric::Kind::hang);
    EXPECT_EQ(m.name, "home tab + notch close");
    EXPECT_DOUBLE_EQ(m.ms, 1000.4);
    EXPECT_EQ(m.detail, tapLine);
    EXPECT_EQ(m.frames, std::nullopt);
    EXPECT_EQ(m.dropped, std::nullopt);
    EXPECT_EQ(monitor.lastEvent(), tapLine); // its own report is no event
}

} // namespace
} // namespace vm
