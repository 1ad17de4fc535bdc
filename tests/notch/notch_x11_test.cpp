// The real notch view in the panel on an X server, driven by the real pointer and keyboard (XTest
// through xdotool) and seen through screenshots: resting on the closed notch opens it, a click on a
// tab switches the page, clicks beside the notch reach the window below, and leaving closes it;
// the anniversary calendar keeps the notch open; with and without a compositing manager only the
// notch's outline and the falling pours show.
#include "model/calendar.h"
#include "notch/open_notch_view.h"
#include "notch/support/x11_probe.h"
#include "platform/clock.h"
#include "support/local_hour.h"

#include "support/x_display.h"

#include <gtest/gtest.h>


#include <QDate>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

namespace vm::test {
namespace {

TEST(NotchViewOnX11, HoverOpensTabsSwitchAndLeavingCloses) {
    const QString display = vm::test::privateXDisplay();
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

// A screenshot of the whole display (ImageMagick's import), or a null image.
QImage screenshot(const PanelProbe& probe) {
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shot.png"));
    probe.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue()) < 24;
}

// Without a compositing manager the panel can't be see-through: it is cut to the notch's outline,
// so the desktop shows beside the rounded corners, and the pours falling out of the notch are still
// seen (the cut grows over their glyphs while they fall); with one, the same picture. Either way the
// glyphs pass behind the notch: its bottom edge stays black.
void checkShapeAndPours(const QString& display, bool composited) {
    QStringList args{QStringLiteral("--notch")};
    if (composited)
        args << QStringLiteral("--compositor");
    PanelProbe probe(display, args);
    const QStringList ready = probe.next(QStringLiteral("ready")).split(u' ');
    ASSERT_EQ(ready.size(), 11) << "the probe did not come up";
    const QRect notch(ready[7].toInt(), ready[8].toInt(), ready[9].toInt(), ready[10].toInt());
    EXPECT_EQ(probe.next(QStringLiteral("window")).toStdString(),
              composited ? "window composited unmasked" : "window opaque masked");
    const QColor desktop(0x30, 0x50, 0xa0);

    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shot = screenshot(probe);
        return !shot.isNull() && near(shot.pixel(notch.center().x(), 2), Qt::black);
    }, 10000)) << "no notch on screen";
    // Beside the rounded bottom corners, inside the notch's rectangle: the desktop.
    for (const QPoint at : {QPoint(notch.left() + 7, notch.bottom()), QPoint(notch.right() - 7, notch.bottom()),
                            QPoint(notch.left() + 1, notch.top() + 12)}) {
        EXPECT_TRUE(near(shot.pixel(at), desktop))
            << at.x() << "," << at.y() << " is " << QColor(shot.pixel(at)).name().toStdString();
    }
    EXPECT_TRUE(near(shot.pixel(notch.center().x(), notch.bottom() - 2), Qt::black));

    // A heart pours, held 0.6 s in: one glyph has fallen well below the notch, the last is just
    // leaving it. Pink shows below the notch, never on it.
    probe.send("pour\n");
    int glyphPixels = 0, onTheNotch = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage s = screenshot(probe);
        glyphPixels = onTheNotch = 0;
        for (int y = notch.bottom() + 1; y < notch.bottom() + 160; ++y)
            for (int x = notch.center().x() - 70; x <= notch.center().x() + 70; ++x) {
                const QRgb c = s.pixel(x, y);
                glyphPixels += qRed(c) > 200 && qRed(c) - qGreen(c) > 50; // pink or blush
            }
        for (int y = notch.bottom() - 6; y <= notch.bottom() - 1; ++y)
            for (int x = notch.center().x() - 50; x <= notch.center().x() + 50; ++x)
                onTheNotch += !near(s.pixel(x, y), Qt::black);
        return glyphPixels > 50;
    }, 10000)) << "the pour was never seen";
    EXPECT_EQ(onTheNotch, 0) << "glyphs drawn over the notch";
    probe.send("pour on\n");
    EXPECT_EQ(probe.next(QStringLiteral("pour ended")).toStdString(), "pour ended");
}

TEST(NotchViewOnX11, CutToItsOutlineAndPoursShowWithAndWithoutACompositor) {
    const QString display = vm::test::privateXDisplay();
    if (display.isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_DISPLAY names no X server";
    {
        SCOPED_TRACE("no compositing manager");
        checkShapeAndPours(display, false);
    }
    Compositor compositor(display);
    ASSERT_TRUE(compositor.started()) << "xcompmgr is missing (scripts/install-deps.sh installs it)";
    SCOPED_TRACE("with a compositing manager");
    checkShapeAndPours(display, true);
}

// The anniversary date in the settings: the calendar popup takes the pointer as it opens, yet the
// notch stays open under it (it counts as inside), every day picked with the arrow keys reaches the
// couple state at once, and once it closes with the pointer away the notch closes.
TEST(NotchViewOnX11, TheAnniversaryCalendarKeepsTheNotchOpenAndTakesArrowKeys) {
    const QString display = vm::test::privateXDisplay();
    if (display.isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_DISPLAY names no X server";
    PanelProbe probe(display, {QStringLiteral("--notch"), QStringLiteral("--settings")});
    const QStringList ready = probe.next(QStringLiteral("ready")).split(u' ');
    ASSERT_EQ(ready.size(), 11) << "the probe did not come up";
    const QRect notch(ready[7].toInt(), ready[8].toInt(), ready[9].toInt(), ready[10].toInt());
    auto xdotool = [&](const QStringList& args) { probe.run(QStringLiteral("xdotool"), args); };
    auto point = [](const QString& line) {
        const QStringList parts = line.split(u' ');
        return parts.size() >= 3 ? QPoint(parts[1].toInt(), parts[2].toInt()) : QPoint();
    };
    auto clickAt = [&](QPoint at) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    };
    auto state = [&] {
        probe.send("state\n");
        return probe.next(QStringLiteral("state")).toStdString();
    };

    xdotool({QStringLiteral("mousemove"), QString::number(notch.center().x() + 1), QString::number(notch.center().y())});
    xdotool({QStringLiteral("mousemove"), QString::number(notch.center().x()), QString::number(notch.center().y())});
    ASSERT_EQ(probe.next(QStringLiteral("open")), QStringLiteral("open 1"));
    const QPoint gear = point(probe.next(QStringLiteral("gear")));
    ASSERT_FALSE(gear.isNull());
    clickAt(gear);
    const QPoint picker = point(probe.next(QStringLiteral("picker")));
    ASSERT_FALSE(picker.isNull()) << "no settings page";
    clickAt(picker);
    ASSERT_FALSE(probe.next(QStringLiteral("popover")).isEmpty()) << "no calendar";

    // Well past the close delay: still open, still choosing.
    QTest::qWait(1000);
    EXPECT_EQ(state(), "state open=1 choosing=1");

    // The arrow keys move the day, and each day reaches the couple state at once.
    // The probe's today, in the mid-day zone it runs in.
    const QDate today = localDay(Clock::system().now(), middayZone());
    xdotool({QStringLiteral("key"), QStringLiteral("Left")});
    EXPECT_EQ(probe.next(QStringLiteral("together")).toStdString(),
              ("together " + today.addDays(-1).toString(Qt::ISODate)).toStdString());
    xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    EXPECT_EQ(probe.next(QStringLiteral("together")).toStdString(),
              ("together " + today.addDays(-8).toString(Qt::ISODate)).toStdString());
    EXPECT_EQ(state(), "state open=1 choosing=1");

    // A click far from the notch closes the calendar; the pointer is outside, so the notch closes.
    clickAt(QPoint(notch.center().x(), 900));
    EXPECT_EQ(probe.next(QStringLiteral("open")), QStringLiteral("open 0"));
}

} // namespace
} // namespace vm::test
