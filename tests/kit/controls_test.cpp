/*
 * Exercises the small controls from plain arithmetic up to whole widgets. Relative times, bubble
 * placement and the merging of hints are called as functions and compared with tables, while the
 * segmented control is driven by synthetic mouse events. The hint fixture joins the parts: an
 * enter event on a widget starts a wait on a virtual clock, and when it runs out the tip appears
 * in the layer over the common host. Time moves there only when a test advances the clock, so no
 * test sleeps.
 */
#include "kit/notch_button.h"
#include "kit/notch_hint.h"
#include "kit/small_segmented.h"
#include "kit/tickers.h"
#include "kit/time_ago.h"

#include "kit/support/colors.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTest>

namespace vm {
namespace {

// Ages are cut down to the largest whole unit, never rounded up: 3599 s is 59 minutes, 86399 s is
// 23 hours, and 20 * 60 + 30 s is 20 minutes. Anything under a minute reads "now", and so does a
// date in the future, shown by the negative rows.
TEST(TimeAgo, Boundaries) {
    const Date now{700000000};
    struct Case {
        double secondsAgo;
        const char* longForm;
        const char* shortForm;
    } cases[] = {
        {0, "now", "now"},           {59, "now", "now"},           {59.99, "now", "now"},
        {60, "1m ago", "1m"},        {3599, "59m ago", "59m"},     {3600, "1h ago", "1h"},
        {86399, "23h ago", "23h"},   {86400, "1d ago", "1d"},      {20 * 60 + 30, "20m ago", "20m"},
        {9 * 86400 + 5, "9d ago", "9d"}, {-30, "now", "now"},      {-7200, "now", "now"},
    };
    for (const Case& c : cases) {
        const Date date = now.adding(-c.secondsAgo);
        EXPECT_EQ(timeAgo(date, now, true), QString::fromUtf8(c.longForm)) << c.secondsAgo;
        EXPECT_EQ(timeAgo(date, now, false), QString::fromUtf8(c.shortForm)) << c.secondsAgo;
    }
    // NaN compares false with everything, so it needs an answer of its own instead of falling
    // through to a number.
    EXPECT_EQ(timeAgo(Date{std::nan("")}, now, true), "now");

    // Numbers come in the locale's digits without grouping.
    const QLocale saved;
    // US English groups thousands, so a grouped number would show up as "1,234d". The default
    // locale belongs to the whole process and has to be put back for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(timeAgo(now.adding(-1234 * 86400.0), now, true), "1234d ago");
    EXPECT_EQ(timeAgo(now.adding(-1234 * 86400.0), now, false), "1234d");
    QLocale::setDefault(saved);
}

class SmallSegmentedTest : public testing::Test {
protected:
    // The control has no parent, so TearDown() deletes it. Its write callback captures the
    // fixture, which is sound because TearDown() runs before the fixture and its writes list are
    // destroyed.
    void SetUp() override {
        control = makeSmallSegmented<QString>(
            {"notch", "fullScreen"}, QString("notch"), [](const QString& s) { return s == "notch" ? "Notch" : "Full Screen"; },
            [this](const QString& s) { writes.append(s); }, test::testColors(), nullptr,
            [](const QString& s) { return s == "notch" ? QString("heart.fill") : QString(); });
        control->resize(control->sizeHint());
        control->show();
    }
    void TearDown() override { delete control; }

    QPoint centreOf(int i) const { return control->optionRect(i).center().toPoint(); }

    SmallSegmented* control = nullptr;
    QStringList writes;
};

TEST_F(SmallSegmentedTest, EveryClickWritesEvenTheSelectedOption) {
    EXPECT_EQ(control->selection(), 0);
    QTest::mouseClick(control, Qt::LeftButton, {}, centreOf(0));
    QTest::mouseClick(control, Qt::LeftButton, {}, centreOf(1));
    QTest::mouseClick(control, Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(writes, (QStringList{"notch", "fullScreen", "fullScreen"}));
    EXPECT_EQ(control->selection(), 1);

    // Outside the capsules (the gap between options, or the rounded corner) is no click.
    const QRectF first = control->optionRect(0);
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(int(first.right()) + 3, int(first.center().y())));
    QTest::mouseClick(control, Qt::LeftButton, {}, (first.topLeft() + QPointF(1, 1)).toPoint());
    EXPECT_EQ(writes.size(), 3);
    // A press on one option released on another is no click either.
    QTest::mousePress(control, Qt::LeftButton, {}, centreOf(0));
    QTest::mouseRelease(control, Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(writes.size(), 3);
}

TEST_F(SmallSegmentedTest, HoverMovesStraightFromOptionToOption) {
    QTest::mouseMove(control, centreOf(0));
    EXPECT_EQ(control->hovered(), 0);
    QTest::mouseMove(control, centreOf(1));
    EXPECT_EQ(control->hovered(), 1);
    QEvent leave(QEvent::Leave);
    // The event is sent by hand in place of moving the pointer out of the window. -1 stands for no
    // option hovered.
    QApplication::sendEvent(control, &leave);
    EXPECT_EQ(control->hovered(), -1);
}

// The centre starts at the anchor's left edge plus half the width when leading, otherwise at the
// anchor's middle, and is then held between 4 + half and 580 - 4 - half. For the third row, the
// middle is 540 and the bound 533, so 533 wins. The height is the anchor's bottom edge when below,
// else its top: 50 + 80 = 130 in the first row.
TEST(HintLayer, BubbleKeepsFourPointsFromBothEdges) {
    const QSizeF overlay(580, 240);
    const QString text = "Your photo";          // 10 characters: estimated 10 * 6.4 + 22 = 86
    const double half = 43;
    struct Case {
        QRectF anchor;
        bool below, leading;
        QPointF centre;
    } cases[] = {
        {{0, 50, 120, 80}, true, true, {4 + half, 130}},            // leading at the left edge
        {{10, 50, 120, 80}, false, true, {10 + half, 50}},          // leading, room to spare
        {{500, 20, 80, 60}, true, false, {580 - 4 - half, 80}},     // centred at the right edge
        {{200, 20, 100, 60}, false, false, {250, 20}},              // centred, room to spare
        {{-30, 20, 40, 60}, false, false, {4 + half, 20}},          // centred, off the left edge
    };
    for (const Case& c : cases) {
        const HintPlacement p = HintLayer::placement(c.anchor, overlay, text, c.below, c.leading);
        EXPECT_DOUBLE_EQ(p.estimatedWidth, 86);
        EXPECT_EQ(p.centre, c.centre) << c.anchor.x();
    }
    // The estimate never exceeds the overlay less 8; too narrow an overlay favours the right bound.
    const HintPlacement narrow = HintLayer::placement({0, 0, 10, 10}, {60, 100}, text, true, true);
    // The width is the smaller of 86 and 60 - 8 = 52. Half of that is 26, so the bounds 4 + 26 and
    // 60 - 4 - 26 meet at 30.
    EXPECT_DOUBLE_EQ(narrow.estimatedWidth, 52);
    EXPECT_DOUBLE_EQ(narrow.centre.x(), 30);
    // Characters are counted as the reader sees them: an emoji is one.
    EXPECT_DOUBLE_EQ(HintLayer::placement({}, overlay, "\u2764\uFE0F", true, true).estimatedWidth, 6.4 + 22);
}

TEST(HintKey, LaterNonEmptyValueWins) {
    const Hint a{"a", nullptr, false, false}, b{"b", nullptr, true, true};
    EXPECT_EQ(HintKey::combine(a, b), b);
    EXPECT_EQ(HintKey::combine(a, std::nullopt), a);
    EXPECT_EQ(HintKey::combine(std::nullopt, b), b);
    EXPECT_EQ(HintKey::combine(std::nullopt, std::nullopt), std::nullopt);
    // Two hints with the same text but one differing flag are not equal.
    EXPECT_FALSE(a == (Hint{"a", nullptr, true, false}));
}

class NotchHintTest : public testing::Test {
protected:
    // The order of creation matters: left is made before right, so right comes later among the
    // host's children, which decides whose tip wins.
    NotchHintTest() : ticker(clock) {
        host.resize(580, 240);
        layer = new HintLayer(&host, test::testColors(), &ticker);
        left = new QWidget(&host);
        left->setGeometry(0, 100, 120, 80);
        right = new QWidget(&host);
        right->setGeometry(400, 100, 120, 80);
        leftHint = new NotchHint(left, "Your photo", true, true, clock);
        rightHint = new NotchHint(right, "Whispers", false, false, clock);
    }
    // Delivers the event straight to the widget, so the host need not be shown and the real
    // pointer plays no part.
    void enter(QWidget* w) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &e);
    }
    void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    QString shownText() const { return layer->hint() ? layer->hint()->text : QString(); }

    // Members are destroyed in reverse order, so host goes first and takes its child widgets along
    // while the clock and the ticker they were given still exist. Keep these two declared above
    // it.
    VirtualClock clock;
    FrameTicker ticker;
    QWidget host;
    HintLayer* layer;
    QWidget *left, *right;
    NotchHint *leftHint, *rightHint;
};

TEST_F(NotchHintTest, ShowsAfterRestingAndHidesAtOnce) {
    enter(left);
    clock.advance(0.5);
    leave(left);
    // Advancing well past the delay shows that leaving cancelled the wait and did not merely
    // postpone the tip.
    clock.advance(1.0);
    EXPECT_EQ(shownText(), ""); // left before 0.55 s

    enter(left);
    clock.advance(0.6);
    EXPECT_EQ(shownText(), "Your photo");
    EXPECT_TRUE(layer->hint()->below);
    EXPECT_TRUE(layer->hint()->leading);
    EXPECT_EQ(layer->hint()->anchor, left);
    leave(left);
    EXPECT_EQ(shownText(), "");

    // Re-entering restarts the wait from the beginning.
    enter(right);
    clock.advance(0.4);
    leave(right);
    enter(right);
    clock.advance(0.4);
    // 0.8 s have passed since the first entry but 0.4 s since the second. The next 0.2 s bring
    // that to 0.6 s, past the 0.55 s delay.
    EXPECT_EQ(shownText(), "");
    clock.advance(0.2);
    EXPECT_EQ(shownText(), "Whispers");
}

TEST_F(NotchHintTest, WidgetLaterInTheTreeWinsAndAGoneWidgetWithdraws) {
    // right is entered first on purpose: if the most recent entry won, the text would be "Your
    // photo".
    enter(right);
    enter(left);
    clock.advance(1);
    EXPECT_EQ(shownText(), "Whispers"); // right comes after left among the host's children
    // The tip of left was shown all along and merely outranked, so it appears without a new wait.
    // Qt removes a deleted child from its parent, so host will not delete right a second time.
    delete right;
    EXPECT_EQ(shownText(), "Your photo");
    // Here the hint goes while its widget stays; it has to withdraw its tip all the same.
    delete leftHint;
    EXPECT_EQ(shownText(), "");
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(NotchHintTest, ALayerThatIsGoneTakesNoMoreTips) {
    // The fixture's pointer dangles until a new layer is assigned, so shownText() must not be
    // called in between; the test asks leftHint itself.
    delete layer;
    enter(left);
    clock.advance(1);
    EXPECT_TRUE(leftHint->isShown());
    EXPECT_EQ(HintKey::layerFor(left), nullptr);

    // A new layer over the same host collects the tips from then on.
    layer = new HintLayer(&host, test::testColors(), &ticker);
    // left was never left, but right ranks after it, so the answer is "Whispers" whether or not
    // the earlier tip is still held.
    enter(right);
    clock.advance(1);
    EXPECT_EQ(shownText(), "Whispers");
}

TEST(NotchButtonStyle, FillsAndOpacityFollowKindAndState) {
    const ControlColors colors = test::testColors();
    EXPECT_EQ(NotchButtonStyle{true}.fill(false, colors), colors.pink);
    EXPECT_EQ(NotchButtonStyle{true}.fill(true, colors), colors.deepPink);
    // The tolerance leaves room for alpha kept in 8 bits, where rounding can shift a value by 0.5
    // / 255, about 0.002.
    EXPECT_NEAR(NotchButtonStyle{false}.fill(false, colors).alphaF(), 0.14, 0.003);
    EXPECT_NEAR(NotchButtonStyle{false}.fill(true, colors).alphaF(), 0.2, 0.003);
    EXPECT_EQ(NotchButtonStyle{false}.fill(true, colors).rgb(), QColor(Qt::white).rgb());

    // A disabled prominent button shows its pink at 0.4 over what lies beneath.
    NotchButton button("Send", true, colors);
    button.setEnabled(false);
    button.resize(button.sizeHint());
    EXPECT_EQ(button.height(), 24);
    QImage img(button.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    // DrawChildren without DrawWindowBackground keeps the black fill beneath the button, so the
    // blend can be computed: 0.4 * 255 + 0.6 * 0 = 102 for red.
    button.render(&img, {}, {}, QWidget::DrawChildren);
    const QColor px = img.pixelColor(3, img.height() / 2);
    EXPECT_NEAR(px.red(), 0.4 * 255, 3);
    EXPECT_EQ(px.green(), 0);
}

} // namespace
} // namespace vm
