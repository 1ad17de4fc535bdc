// The seconds slide's counter counts up with a numeric roll: early in a second its last digit is
// on its way, late in the second the count stands still, and the digits that did not change never
// move.

#include "kit/fonts.h"
#include "onboarding/scenes/scene_painter.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>

namespace vm {
namespace {

QImage scene(double t) {
    QImage image(272, 236, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    paintScene(p, QSizeF(272, 236), Slide::seconds, t, 0, [](const QString&) { return QImage(); });
    return image;
}

TEST(StoryScenes, TheSecondsCounterRollsItsChangingDigitsUp) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const double second = 800000001; // the counter shows 115,235,001 from here
    const QFont font = notchFont(19, QFont::Bold, FontDesign::rounded);
    const QString shown = QStringLiteral("115,235,001");
    const double width = tabularWidth(font, shown);
    const double left = 272 / 2.0 - width / 2;
    const int steady = int(left + tabularWidth(font, QStringLiteral("115,235,00")));
    const QRect line(0, 6, 272, int(QFontMetricsF(font).height()));
    const QRect still(line.left(), line.top(), steady - 1, line.height());
    const QRect moving(steady, line.top(), 272 - steady, line.height());

    const QImage early = scene(second + 0.05);
    const QImage late = scene(second + 0.95);
    const QImage later = scene(second + 0.99);
    EXPECT_EQ(early.copy(still), late.copy(still));
    EXPECT_NE(early.copy(moving), late.copy(moving));
    EXPECT_EQ(late.copy(moving), later.copy(moving)); // settled before the next second
    QLocale::setDefault(saved);
}

} // namespace
} // namespace vm
