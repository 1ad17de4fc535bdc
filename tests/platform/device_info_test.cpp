/*
 * Tests the one-line description of machine, system and build, and the frame clock of the primary
 * screen. The description is checked on made-up file trees: each case writes its files under a
 * temporary root, reads model and OS release from there, and compares the joined text. The frame
 * clock runs in real time, so its test pumps the event loop and checks how the time stamps relate
 * to each other instead of exact values.
 */
#include "platform/device_info.h"
#include "platform/frame_clock.h"

#include "velmarin/BuildConfig.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

namespace vm {
namespace {

// `path` starts with a slash and is appended to `root`; missing parent folders are created. A
// failed ASSERT leaves only this helper, so the calling test goes on without the file.
void put(const QString& root, const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(root + path).path());
    QFile f(root + path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(DeviceInfo, DescribesMachineSystemAndBuild) {
    struct Case {
        const char* what;
        // Contents are byte arrays so that they can hold a zero byte. The board model passes its
        // length, 27, explicitly (22 characters, the zero, four of junk), since otherwise the
        // literal would end at the zero.
        QList<QPair<QString, QByteArray>> files;
        QString version, build, configuration;
        QString expected;
    } cases[] = {
        {"dmi and os-release",
         {{"/sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 11\n"},
          {"/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                              "VERSION_ID=\"12\"\nID=debian\n"}},
         "1.3", "27", "Release",
         "ThinkPad X1 Carbon Gen 11 · Debian GNU/Linux 12 · 1.3 (27) Release"},
        {"board model up to its zero byte, os-release in /usr/lib, unquoted values",
         {{"/sys/firmware/devicetree/base/model", QByteArray("Raspberry Pi 5 Model B\0junk", 27)},
          {"/usr/lib/os-release", "# comment\nNAME=Fedora\nVERSION_ID=40\n"}},
         "0.1.0", "", "Debug",
         "Raspberry Pi 5 Model B · Fedora 40 · 0.1.0 (?) Debug"},
        {"escaped quotes, no version id, empty dmi name",
         {{"/sys/class/dmi/id/product_name", "  \n"},
          {"/sys/firmware/devicetree/base/model", "Pine64\n"},
          {"/etc/os-release", "NAME='Arch Linux'\nID=arch\n"}},
         "", "5", "",
         "Pine64 · Arch Linux · ? (5) ?"},
        {"nothing to read", {}, "1", "2", "Release", QString()},
    };
    for (const Case& c : cases) {
        // A new root for each case, so that files of an earlier case can't answer for ones this
        // case leaves out.
        QTemporaryDir root;
        for (const auto& [path, bytes] : c.files)
            put(root.path(), path, bytes);
        const QString text = describeDevice(readHardwareModel(root.path()), readOsRelease(root.path()),
                                            c.version, c.build, c.configuration);
        if (c.expected.isEmpty()) // falls back to the CPU architecture and plain Linux
            EXPECT_TRUE(text.endsWith(" · Linux · 1 (2) Release")) << text.toStdString();
        else
            EXPECT_EQ(text.toStdString(), c.expected.toStdString()) << c.what;
    }
    // This one reads the real machine, so only the build's version can be known beforehand.
    EXPECT_TRUE(deviceDescription().contains(QStringLiteral(" · %1 (").arg(build::version)));
}

TEST(DeviceInfo, EscapedQuoteInsideDoubleQuotes) {
    QTemporaryDir root;
    put(root.path(), "/etc/os-release", "NAME=\"My \\\"Own\\\" OS\"\nVERSION_ID=\"1.2\"\n");
    const OsRelease os = readOsRelease(root.path());
    EXPECT_EQ(os.name, "My \"Own\" OS");
    EXPECT_EQ(os.version, "1.2");
}

// The screen's frame clock runs on real timers: a few frames (some 50 ms) are enough to see that
// its time stamps lie on the screen's period and that it stops when told.
TEST(ScreenFrameClock, TicksOnTheScreensPeriod) {
    auto link = FrameClock::forPrimaryScreen(Clock::system());
    ASSERT_TRUE(link);
    std::vector<std::pair<double, double>> frames;
    link->start([&](double t, double target) {
        frames.emplace_back(t, target);
        // Stops the clock from inside its own callback, which must be allowed; exactly three
        // frames are expected afterwards.
        if (frames.size() == 3)
            link->stop();
    });
    QElapsedTimer waited;
    waited.start();
    while (link->isRunning() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(link->isRunning());
    // A frame's target lies one period after its time stamp, so the first frame alone gives the
    // period. The bounds admit screens from 1 Hz to just under 500 Hz.
    const double period = frames[0].second - frames[0].first;
    EXPECT_GT(period, 1.0 / 500);
    EXPECT_LE(period, 1.0 / 1);
    for (size_t i = 1; i < frames.size(); ++i) {
        const double steps = (frames[i].first - frames[0].first) / period;
        EXPECT_NEAR(steps, std::round(steps), 1e-6); // a whole number of periods apart
        // Frames may be skipped but not repeated: stamps at 0, 1 and 3 periods pass, since the
        // third needs at least 2, while 0, 1 and 1 fail.
        EXPECT_GE(std::round(steps), double(i));
    }
    EXPECT_LE(frames.back().first, Clock::system().uptime() + 1e-3); // timers may fire a hair early
}

} // namespace
} // namespace vm
