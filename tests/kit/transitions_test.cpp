// The toolkit's transitions at their key times, and the label with digits of equal width.

#include "kit/fonts.h"
#include "kit/tabular_label.h"
#include "kit/transitions.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace vm {
namespace {

TEST(Transitions, ScaleFadeRunsFromItsStartScaleAndKeepsOpacityInRange) {
    EXPECT_EQ(scaleFade(0, 0.85), (Presence{0, 0.85}));
    EXPECT_EQ(scaleFade(1, 0.85), (Presence{1, 1}));
    EXPECT_DOUBLE_EQ(scaleFade(0.5, 0.85).scale, 0.925);
    EXPECT_EQ(scaleFade(0, 0.00001).scale, 0.00001);
    // A bouncy spring carries the scale past 1 and below 0; the opacity stays within 0 to 1 and
    // the scale never reaches 0.
    EXPECT_EQ(scaleFade(1.2, 0.00001).opacity, 1);
    EXPECT_GT(scaleFade(1.2, 0.00001).scale, 1);
    EXPECT_EQ(scaleFade(-0.1, 0.00001).opacity, 0);
    EXPECT_GT(scaleFade(-0.1, 0.00001).scale, 0);
}

TEST(Transitions, ASymbolReplaceShrinksTheOldAwayThenSpringsTheNewIn) {
    EXPECT_EQ(SymbolReplace::outgoing(0), (Presence{1, 1}));
    EXPECT_EQ(SymbolReplace::outgoing(SymbolReplace::outLength).opacity, 0);
    EXPECT_NEAR(SymbolReplace::outgoing(SymbolReplace::outLength).scale, SymbolReplace::smallest, 1e-12);
    EXPECT_EQ(SymbolReplace::incoming(0), (Presence{0, SymbolReplace::smallest}));
    EXPECT_EQ(SymbolReplace::incoming(SymbolReplace::inDelay), (Presence{0, SymbolReplace::smallest}));
    EXPECT_EQ(SymbolReplace::incoming(SymbolReplace::inDelay + SymbolReplace::inFade).opacity, 1);
    // While the old symbol is still going the new one has begun.
    const double overlap = (SymbolReplace::inDelay + SymbolReplace::outLength) / 2;
    EXPECT_GT(SymbolReplace::outgoing(overlap).opacity, 0);
    EXPECT_GT(SymbolReplace::incoming(overlap).opacity, 0);
    // The new one springs a little past its size before it settles.
    double largest = 0;
    for (double t = 0; t < SymbolReplace::length(); t += 0.005)
        largest = std::max(largest, SymbolReplace::incoming(t).scale);
    EXPECT_GT(largest, 1.02);
    EXPECT_NEAR(SymbolReplace::incoming(SymbolReplace::length()).scale, 1, 0.001);
    EXPECT_LT(SymbolReplace::length(), 1);
}

// `draw` paints into a fresh 160 × 40 image.
QImage picture(const std::function<void(QPainter&)>& draw) {
    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::white);
    draw(p);
    return image;
}

TEST(Transitions, ANumberRollsOnlyTheDigitsThatChangeAndSettlesWithinTheSecond) {
    EXPECT_EQ(NumericRoll::progress(0), 0);
    EXPECT_GT(NumericRoll::progress(0.9), 0.99);
    const QFont font = notchFont(19, QFont::Bold);
    const QPointF origin(4, 28);
    const QString from = QStringLiteral("235,009"), to = QStringLiteral("235,010");
    const QImage still = picture([&](QPainter& p) { drawTabularText(p, origin, font, to); });
    const QImage settled = picture([&](QPainter& p) { NumericRoll::draw(p, origin, font, from, to, 2); });
    EXPECT_EQ(settled, still);
    const QImage rolling = picture([&](QPainter& p) { NumericRoll::draw(p, origin, font, from, to, 0.1); });
    // "235," holds still; the last two digits are on their way.
    const int steady = int(origin.x() + tabularWidth(font, QStringLiteral("235,")));
    EXPECT_EQ(rolling.copy(0, 0, steady - 1, 40), still.copy(0, 0, steady - 1, 40));
    EXPECT_NE(rolling.copy(steady, 0, 160 - steady, 40), still.copy(steady, 0, 160 - steady, 40));
}

TEST(TabularLabel, EveryCountOfAsManyDigitsTakesTheSameWidth) {
    TabularLabel label;
    label.setFont(notchFont(13, QFont::Medium));
    label.setText(QStringLiteral("That's 111 days ♡"));
    const int ones = label.sizeHint().width();
    label.setText(QStringLiteral("That's 888 days ♡"));
    EXPECT_EQ(label.sizeHint().width(), ones);
    EXPECT_EQ(label.text(), QStringLiteral("That's 888 days ♡"));
}

} // namespace
} // namespace vm
