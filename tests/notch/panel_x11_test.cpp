// The notch panel on a real X server: where it sits, what the window manager is told, and that
// the pointer reaches the window below everywhere but on the drawn notch. Runs the panel in a
// probe process of its own, since this test binary's application is on the offscreen platform.
#include "notch/support/x11_probe.h"

#include "support/x_display.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>

namespace {

using vm::test::Compositor;
using vm::test::PanelProbe;
using vm::test::hex;

// With and without a compositing manager: translucent, the panel is cut for input only (its
// drawn edges stay smooth); opaque, the window itself is cut to the drawing.
void checkPanel(const QString& display, bool composited) {
    PanelProbe probe(display, composited ? QStringList{"--compositor"} : QStringList{});
    const QStringList ready = probe.next("ready").split(' ');
    ASSERT_EQ(ready.size(), 11) << "the probe did not come up";
    EXPECT_EQ(probe.next("window").toStdString(),
              composited ? "window composited unmasked" : "window opaque masked");
    const qulonglong below = ready[1].toULongLong(), panel = ready[2].toULongLong();
    const QRect panelRect(ready[3].toInt(), ready[4].toInt(), ready[5].toInt(), ready[6].toInt());
    const QRect notch(ready[7].toInt(), ready[8].toInt(), ready[9].toInt(), ready[10].toInt());

    // Where the X server has it: 688 × 510 at the top centre of the screen.
    const QString root = probe.run("xwininfo", {"-root"});
    const int screenWidth = QRegularExpression(R"(Width:\s+(\d+))").match(root).captured(1).toInt();
    ASSERT_GT(screenWidth, 688);
    const QString info = probe.run("xwininfo", {"-id", hex(panel)});
    auto field = [&](const char* name) {
        return QRegularExpression(QString(name) + R"(:\s+(-?\d+))").match(info).captured(1).toInt();
    };
    EXPECT_EQ(field("Absolute upper-left X"), (screenWidth - 688) / 2);
    EXPECT_EQ(field("Absolute upper-left Y"), 0);
    EXPECT_EQ(field("Width"), 688);
    EXPECT_EQ(field("Height"), 510);
    EXPECT_EQ(panelRect, QRect((screenWidth - 688) / 2, 0, 688, 510));

    // What window managers are told: above, on every desktop, out of taskbar and pager.
    const QString props = probe.run("xprop", {"-id", hex(panel), "_NET_WM_STATE", "_NET_WM_DESKTOP"});
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(props.contains(state)) << state << " in " << props.toStdString();
    EXPECT_TRUE(props.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << props.toStdString();

    // Stacked above the plain window (xwininfo lists the children top to bottom).
    const QString children = probe.run("xwininfo", {"-root", "-children"});
    const auto belowAt = children.indexOf(hex(below) + " "), panelAt = children.indexOf(hex(panel) + " ");
    ASSERT_GE(belowAt, 0);
    ASSERT_GE(panelAt, 0);
    EXPECT_LT(panelAt, belowAt);

    // Clicks: the drawn notch takes them; the rest of the panel's rectangle lets them through,
    // down to the rounded corners of the notch itself.
    struct Click {
        QPoint at;
        const char* receiver;
    } clicks[] = {
        {notch.center(), "panel"},
        {QPoint(notch.left() + 20, notch.bottom() - 3), "panel"},
        {QPoint(notch.left() + 1, notch.bottom() - 1), "below"},     // cut off by the rounded corner
        {QPoint(notch.center().x(), notch.bottom() + 20), "below"},  // under the notch, in the panel
        {QPoint(panelRect.left() + 10, 5), "below"},                  // beside the notch, same height
        {QPoint(panelRect.right() - 10, panelRect.bottom() - 10), "below"},
        {QPoint(panelRect.left() - 40, 300), "below"},                // outside the panel
    };
    for (const Click& c : clicks) {
        const QString x = QString::number(c.at.x()), y = QString::number(c.at.y());
        probe.run("xdotool", {"mousemove", x, y, "click", "1"});
        EXPECT_EQ(probe.next("click").toStdString(), QString("click %1 %2 %3").arg(c.receiver, x, y).toStdString());
    }
}

TEST(NotchPanelOnX11, HangsTopCentreAboveOthersAndTakesOnlyTheNotchsClicks) {
    const QString display = vm::test::privateXDisplay();
    if (display.isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_DISPLAY names no X server";
    {
        SCOPED_TRACE("no compositing manager");
        checkPanel(display, false);
    }
    Compositor compositor(display);
    ASSERT_TRUE(compositor.started()) << "xcompmgr is missing (scripts/install-deps.sh installs it)";
    SCOPED_TRACE("with a compositing manager");
    checkPanel(display, true);
}

// The emoji splash: a click-through window over the whole screen, stacked just below the notch
// panel, hidden by itself after its end and shown again for the next.
TEST(EmojiSplashOnX11, SitsBelowThePanelLetsClicksThroughAndCloses) {
    const QString display = vm::test::privateXDisplay();
    if (display.isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_DISPLAY names no X server";
    Compositor compositor(display);
    ASSERT_TRUE(compositor.started()) << "xcompmgr is missing (scripts/install-deps.sh installs it)";
    PanelProbe probe(display, {"--compositor"});
    const QStringList ready = probe.next("ready").split(' ');
    ASSERT_EQ(ready.size(), 11) << "the probe did not come up";
    const qulonglong below = ready[1].toULongLong(), panel = ready[2].toULongLong();

    probe.send("splash\n");
    const QStringList shown = probe.next("splash").split(' ');
    ASSERT_EQ(shown.size(), 2) << "no splash window";
    const qulonglong splash = shown[1].toULongLong();

    const QString children = probe.run("xwininfo", {"-root", "-children"});
    const auto panelAt = children.indexOf(hex(panel) + " "), splashAt = children.indexOf(hex(splash) + " "),
               belowAt = children.indexOf(hex(below) + " ");
    ASSERT_GE(splashAt, 0);
    EXPECT_LT(panelAt, splashAt); // the notch stays on top
    EXPECT_LT(splashAt, belowAt);
    const QString props = probe.run("xprop", {"-id", hex(splash), "WM_HINTS"});
    EXPECT_TRUE(props.contains("False")) << "the splash must not take focus: " << props.toStdString();

    // Clicks anywhere on the splash reach the window underneath.
    for (const QPoint at : {QPoint(300, 500), QPoint(700, 700)}) {
        const QString x = QString::number(at.x()), y = QString::number(at.y());
        probe.run("xdotool", {"mousemove", x, y, "click", "1"});
        EXPECT_EQ(probe.next("click").toStdString(), QString("click below %1 %2").arg(x, y).toStdString());
    }

    EXPECT_EQ(probe.next("splash closed").toStdString(), "splash closed");
    // Kept for the next splash, unmapped: nothing of it on screen, no clicks taken.
    EXPECT_TRUE(probe.run("xwininfo", {"-id", hex(splash)}).contains("IsUnMapped"));
    probe.run("xdotool", {"mousemove", "400", "600", "click", "1"});
    EXPECT_EQ(probe.next("click").toStdString(), "click below 400 600");

    // The next splash shows the same window again, below the panel.
    probe.send("splash\n");
    EXPECT_EQ(probe.next("splash").toStdString(), QString("splash %1").arg(splash).toStdString());
    const QString again = probe.run("xwininfo", {"-root", "-children"});
    EXPECT_LT(again.indexOf(hex(panel) + " "), again.indexOf(hex(splash) + " "));
    EXPECT_TRUE(probe.run("xwininfo", {"-id", hex(splash)}).contains("IsViewable"));
    EXPECT_EQ(probe.next("splash closed").toStdString(), "splash closed");
}

} // namespace
