/*
 * Checks how a notch geometry is derived from screen descriptions: which screen is chosen, how
 * large the notch or its substitute pill is, and where the panel hangs. The first two tests feed
 * hand-built descriptions to NotchGeometry::current, so they need no particular display. The last
 * one calls it without an argument and compares the result with what Qt reports for the running
 * desktop, so its expected values are computed from the live screens.
 */
#include "notch/notch_geometry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace vm {
namespace {

// A screen of `size` at `origin` with a top bar of `bar` points and, when `notch` > 0, a cut-out
// of that height and of width `cutout` in the middle of the top bar.
ScreenDescription screen(QPointF origin, QSizeF size, double bar, double notch = 0, double cutout = 0,
                         bool main = false, bool auxiliary = true) {
    ScreenDescription s;
    s.frame = QRectF(origin, size);
    // The bar is the gap between the tops of the two rectangles, so a negative `bar` starts the
    // available area above the frame and makes it taller than the screen.
    s.availableGeometry = QRectF(origin + QPointF(0, bar), QSizeF(size.width(), size.height() - bar));
    // Set even when `auxiliary` is false, which lets a case describe a safe area with no areas
    // beside it.
    s.safeAreaTop = notch;
    if (notch > 0 && auxiliary) {
        // What the cut-out leaves is split evenly: 1512 wide with a cut-out of 185 gives 663.5 a
        // side, so the right area starts at 848.5 and ends at the screen's edge.
        const double side = (size.width() - cutout) / 2;
        s.auxiliaryTopLeft = QRectF(origin, QSizeF(side, bar));
        s.auxiliaryTopRight = QRectF(origin + QPointF(side + cutout, 0), QSizeF(side, bar));
    }
    s.isMain = main;
    return s;
}

TEST(NotchGeometry, ChoosesTheScreenAndSizesTheNotch) {
    const QSizeF laptop(1512, 982), monitor(2560, 1440);
    struct Case {
        const char* name;
        // Order matters: with neither a notch nor a main screen, the first entry is expected to
        // win.
        QList<ScreenDescription> screens;
        QRectF frame;
        QSizeF notchSize;
        bool hasNotch;
        // Kept apart from the notch's own height: for a notch of 32, bars of 30, 33 and 40 expect
        // 32, 33 and 34, and no bar expects 34.
        double closedHeight;
        // Whole numbers only: a width of 185.7 is expected to read 185, cut rather than rounded,
        // while notchSize keeps the fraction.
        const char* summary;
    } cases[] = {
        {"notched built-in beside an external main screen",
         {screen({0, 0}, monitor, 25, 0, 0, true), screen({2560, 0}, laptop, 37, 32, 185)},
         {2560, 0, 1512, 982}, {185, 32}, true, 34, "notch 185\u00D732"},
        {"no notch, 24-point top bar", {screen({0, 0}, monitor, 24, 0, 0, true)},
         {0, 0, 2560, 1440}, {180, 24}, false, 24, "no notch, pill 180\u00D724"},
        {"safe area but no auxiliary areas is a pill",
         {screen({0, 0}, laptop, 37, 32, 185, true, false)}, {0, 0, 1512, 982}, {180, 37}, false, 37,
         "no notch, pill 180\u00D737"},
        {"no top bar gives 32", {screen({0, 0}, monitor, 0, 0, 0, true)}, {0, 0, 2560, 1440}, {180, 32}, false, 32,
         "no notch, pill 180\u00D732"},
        {"available area above the top (negative bar) gives 32", {screen({0, 0}, monitor, -5, 0, 0, true)},
         {0, 0, 2560, 1440}, {180, 32}, false, 32, "no notch, pill 180\u00D732"},
        {"top bar no taller than the notch: notch height", {screen({0, 0}, laptop, 30, 32, 185.7, true)},
         {0, 0, 1512, 982}, {185.7, 32}, true, 32, "notch 185\u00D732"},
        {"top bar taller by less than 2: its height", {screen({0, 0}, laptop, 33, 32, 185, true)},
         {0, 0, 1512, 982}, {185, 32}, true, 33, "notch 185\u00D732"},
        {"top bar taller by 2 or more: notch + 2", {screen({0, 0}, laptop, 40, 32, 185, true)},
         {0, 0, 1512, 982}, {185, 32}, true, 34, "notch 185\u00D732"},
        {"notch with no top bar: notch + 2", {screen({0, 0}, laptop, 0, 32, 185, true)},
         {0, 0, 1512, 982}, {185, 32}, true, 34, "notch 185\u00D732"},
        {"no notch anywhere: the main screen",
         {screen({0, 0}, laptop, 30), screen({1512, 0}, monitor, 28, 0, 0, true)}, {1512, 0, 2560, 1440},
         {180, 28}, false, 28, "no notch, pill 180\u00D728"},
        {"no main screen: the first", {screen({-1512, 100}, laptop, 26), screen({0, 0}, monitor, 28)},
         {-1512, 100, 1512, 982}, {180, 26}, false, 26, "no notch, pill 180\u00D726"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = NotchGeometry::current(c.screens);
        // Stops here on an empty optional, since the lines below dereference it.
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->screenFrame, c.frame);
        EXPECT_EQ(g->notchSize, c.notchSize);
        EXPECT_EQ(g->hasNotch, c.hasNotch);
        EXPECT_DOUBLE_EQ(g->closedHeight, c.closedHeight);
        EXPECT_EQ(g->summary(), QString::fromUtf8(c.summary));
    }
    // An explicitly empty list yields no geometry; it differs from the call without an argument,
    // which looks at the desktop's own screens.
    EXPECT_FALSE(NotchGeometry::current(QList<ScreenDescription>{}).has_value());
}

TEST(NotchGeometry, PanelHangsFromTheTopCentreAndEqualityIsFieldwise) {
    const auto g = NotchGeometry::current({screen({1920, 0}, {2560, 1440}, 28, 0, 0, true)});
    ASSERT_TRUE(g);
    // The screen's centre is 1920 + 1280 = 3200, and half the panel's 688 is 344, so the left edge
    // is 2856. The top stays at 0 despite the 28-point bar: the panel hangs from the frame, not
    // from the available area.
    EXPECT_EQ(g->panelRect(), QRect(1920 + 1280 - 344, 0, 688, 510));
    const auto offset = NotchGeometry::current({screen({0, 200}, {1920, 1080}, 0, 0, 0, true)});
    EXPECT_EQ(offset->panelRect(), QRect(960 - 344, 200, 688, 510));

    NotchGeometry other = *g;
    EXPECT_EQ(other, *g);
    // Changing one field of the copy must be enough to break equality.
    other.closedHeight += 1;
    EXPECT_NE(other, *g);
}

// The running desktop's screens are described as they are, without a cut-out, and the notch
// hangs as a pill from the primary one, as tall as its top bar.
TEST(NotchGeometry, LinuxScreensArePills) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QList<ScreenDescription> described = NotchGeometry::describeScreens();
    ASSERT_FALSE(screens.isEmpty());
    // The loop indexes both lists together, so a difference in length has to end the test first.
    ASSERT_EQ(described.size(), screens.size());
    for (qsizetype i = 0; i < screens.size(); ++i) {
        EXPECT_EQ(described[i].frame, QRectF(screens[i]->geometry()));
        EXPECT_EQ(described[i].availableGeometry, QRectF(screens[i]->availableGeometry()));
        EXPECT_EQ(described[i].isMain, screens[i] == QGuiApplication::primaryScreen());
        EXPECT_EQ(described[i].safeAreaTop, 0);
        EXPECT_FALSE(described[i].auxiliaryTopLeft);
        EXPECT_FALSE(described[i].auxiliaryTopRight);
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The distance between the two tops, not an absolute position, so it also holds for a primary
    // screen that doesn't start at 0.
    const double topBar = primary->availableGeometry().top() - primary->geometry().top();
    const auto g = NotchGeometry::current();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->screenFrame, QRectF(primary->geometry()));
    EXPECT_FALSE(g->hasNotch);
    // A gap of 28 expects a pill 28 tall; a desktop with nothing reserved at the top has a gap of
    // 0 and expects fallbackHeight.
    EXPECT_EQ(g->notchSize,
              QSizeF(NotchGeometry::pillWidth, topBar > 0 ? topBar : NotchGeometry::fallbackHeight));
}

} // namespace
} // namespace vm
