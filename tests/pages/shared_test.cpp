/*
 * Checks the number, time, text and button helpers the pages share. Most are called directly with
 * fixed values; the card button gets real mouse clicks.
 */
#include "kit/fonts.h"
#include "pages/shared/card_button.h"
#include "pages/shared/format.h"
#include "pages/shared/text.h"
#include "pages/support/pages.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace vm::test {
namespace {

TEST(PagesShared, Numbers) {
    EXPECT_EQ(groupedNumber(12345678), "12,345,678");
    EXPECT_EQ(groupedNumber(999), "999");
    EXPECT_EQ(groupedNumber(-1234), "-1,234");
}

TEST(PagesShared, SecondsSinceTheDayStarted) {
    // The clocks change on this day in the pinned zone, so midnight to noon is 11 hours.
    const Date now = local("2026-03-29 12:00");
    EXPECT_EQ(secondsSinceDayStart(std::nullopt, now), std::nullopt);
    EXPECT_EQ(runningSecondsText(std::nullopt, now), "\u2026");
    // The day started at its local midnight, whatever time of the day was stored.
    // The clocks went forward that night: the day is an hour shorter.
    EXPECT_EQ(secondsSinceDayStart(local("2026-03-29 11:00"), now), 11 * 3600);
    // Counts from midnight of the 28th: a full 24 hours plus the 11 of the short day.
    EXPECT_EQ(secondsSinceDayStart(local("2026-03-28 23:00"), now), 35 * 3600);
    EXPECT_EQ(secondsSinceDayStart(local("2026-03-30 00:00"), now), 0);
    // Part of a second is dropped, not rounded up.
    EXPECT_EQ(secondsSinceDayStart(local("2026-03-29 00:00"), now.adding(0.999)), 11 * 3600);
    // The clocks go back on this day, so midnight to noon is 13 hours.
    EXPECT_EQ(secondsSinceDayStart(local("2026-10-25 08:00"), local("2026-10-25 12:00")), 13 * 3600);
    // Nine full days and the short morning: 216 + 11 = 227 hours, or 817,200 seconds.
    EXPECT_EQ(runningSecondsText(local("2026-03-20 08:00"), now), "817,200");
}

TEST(PagesShared, PartnerNameAndPlainText) {
    Couple c;
    EXPECT_EQ(partnerName(*c.stateA), "ben");
    std::unique_ptr<QLabel> label(plainLabel(QStringLiteral("<b>hi</b>")));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>hi</b>");
}

TEST(PagesShared, TextWrapsToAtMostItsLines) {
    const QFont font = notchFont(18, QFont::DemiBold, FontDesign::rounded);
    const double line = lineHeight(font);
    const QRectF box(0, 0, 200, 500);
    // With no painter the call still returns the height of the text. The last two arguments are
    // the most lines allowed and the gap between them, so a short text takes one line and no gap.
    EXPECT_DOUBLE_EQ(drawLines(nullptr, box, QStringLiteral("ok"), font, Qt::white, 2, 2), line);
    const QString longText = QStringLiteral("miss you see you tonight at the little place by the river, the one with lanterns");
    EXPECT_DOUBLE_EQ(drawLines(nullptr, box, longText, font, Qt::white, 2, 2), 2 * line + 2);
    EXPECT_GT(drawLines(nullptr, box, longText, font, Qt::white, 9), 2 * line + 2);
    // One line shrinks before it is cut.
    const LineStyle style{font, Qt::white, 0.5};
    const double natural = lineWidth(QStringLiteral("seconds of us"), {font}, 1000);
    EXPECT_DOUBLE_EQ(lineWidth(QStringLiteral("seconds of us"), style, 1000), natural);
    // 0.7 of the natural width is above the style's limit of 0.5, so shrinking alone makes the
    // text fit. The next check shows it shrinks about as far as needed, not straight down to half.
    EXPECT_LE(lineWidth(QStringLiteral("seconds of us"), style, natural * 0.7), natural * 0.7);
    EXPECT_GT(lineWidth(QStringLiteral("seconds of us"), style, natural * 0.7), natural * 0.6);
}

class TestCard final : public CardButton {
public:
    using CardButton::CardButton;
    // Paints nothing, since the test looks only at where clicks land.
    void paintCard(QPainter&, const QRectF&) override {}
};

TEST(PagesShared, CardButtonTakesClicksInsideItsRoundedShape) {
    TestCard card;
    card.resize(200, 100);
    int clicks = 0;
    QObject::connect(&card, &QAbstractButton::clicked, [&] { ++clicks; });
    // Two of these points lie close to an edge but away from the corners, so they still count.
    for (const QPoint at : {QPoint(100, 50), QPoint(8, 50), QPoint(100, 2)})
        QTest::mouseClick(&card, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 3);
    for (const QPoint at : {QPoint(1, 1), QPoint(198, 98)})
        QTest::mouseClick(&card, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 3);
    EXPECT_DOUBLE_EQ(CardButtonStyle::scale(1), 0.97);
    EXPECT_DOUBLE_EQ(CardButtonStyle::brightness(0), 0);
}

} // namespace
} // namespace vm::test
