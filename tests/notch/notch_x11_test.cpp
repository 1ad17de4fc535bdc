// The real notch view in the panel on an X server with a compositing manager, driven by the real
// pointer (XTest through xdotool): resting on the closed notch opens it, a click on a tab switches
// the page, clicks beside the notch reach the window below, and leaving closes it.
#include "notch/open_notch_view.h"
#include "notch/support/x11_probe.h"

#include <gtest/gtest.h>

#include <QRect>

namespace vm::test {
namespace {

TEST(NotchViewOnX11, HoverOpensTabsSwitchAndLeavingCloses) {
    const QString display = qEnvironmentVariable("VELMARIN_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_DISPLAY names no X server";
    Compositor compositor(display);
    ASSERT_TRUE(compositor.started()) << "xcompmgr is missing (scripts/install-deps.sh installs it)";
    PanelProbe probe(display, {QStringLiteral("--compositor"), QStringLiteral("--notch")});
    const QStringList ready = probe.next(QStringLiteral("ready")).split(u' ');
    ASSERT_EQ(ready.size(), 11) << "the probe did not come up";
    const QRect panel(ready[3].toInt(), ready[4].toInt(), ready[5].toInt(), ready[6].toInt());
    const QRect notch(ready[7].toInt(), ready[8].toInt(), ready[9].toInt(), ready[10].toInt());
    auto xdotool = [&](const QStringList& args) { probe.run(QStringLiteral("xdotool"), args); };
    auto moveTo = [&](QPoint at) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    };
    auto clickAt = [&](QPoint at) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    };

    // Beside the closed notch, in the panel's rectangle: the window below.
    const QPoint beside(panel.left() + 10, 5);
    clickAt(beside);
    EXPECT_EQ(probe.next(QStringLiteral("click")).toStdString(),
              QStringLiteral("click below %1 %2").arg(beside.x()).arg(beside.y()).toStdString());

    // Resting on the notch opens it; the card shows its tab bar.
    moveTo(notch.center() + QPoint(1, 0));
    moveTo(notch.center());
    ASSERT_EQ(probe.next(QStringLiteral("open")), QStringLiteral("open 1"));
    const QStringList bar = probe.next(QStringLiteral("bar")).split(u' ');
    ASSERT_EQ(bar.size(), 3);
    const QPoint barAt(bar[1].toInt(), bar[2].toInt());
    EXPECT_EQ(barAt.x(), panel.left() + (688 - 508) / 2);

    // A click on the Photo button switches the page.
    const int photo = static_cast<int>(barTabs().indexOf(NotchTab::photo));
    clickAt(barAt + NotchTabBar::buttonRect(photo).center().toPoint());
    EXPECT_EQ(probe.next(QStringLiteral("tab")), QStringLiteral("tab photo"));

    // Beside the open card, same height: still the window below (and the notch closes, the
    // pointer having left it).
    const QPoint besideOpen(panel.left() + 5, panel.top() + 200);
    clickAt(besideOpen);
    EXPECT_EQ(probe.next(QStringLiteral("click")).toStdString(),
              QStringLiteral("click below %1 %2").arg(besideOpen.x()).arg(besideOpen.y()).toStdString());
    EXPECT_EQ(probe.next(QStringLiteral("open")), QStringLiteral("open 0"));

    // Where the card was, once the notch has shrunk back: the window below again.
    EXPECT_EQ(probe.next(QStringLiteral("settled %1 %2").arg(notch.width()).arg(notch.height())).isEmpty(), false);
    const QPoint underCard(notch.center().x(), panel.top() + 200);
    clickAt(underCard);
    EXPECT_EQ(probe.next(QStringLiteral("click")).toStdString(),
              QStringLiteral("click below %1 %2").arg(underCard.x()).arg(underCard.y()).toStdString());
}

} // namespace
} // namespace vm::test
