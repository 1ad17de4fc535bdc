// The notch view: its sizes and outline, the hover machine in virtual time, what it tells the
// couple state as it opens, closes and is replaced, and the open card's pages and tab bar.
#include "notch/effect/emoji_effect.h"
#include "notch/effect/splash_window.h"
#include "notch/message_banner.h"
#include "notch/notch_header.h"
#include "notch/notch_panel.h"
#include "notch/open_notch_view.h"
#include "notch/support/notch_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QToolTip>

namespace vm::test {
namespace {

const NotchGeometry pill = NotchFixture::pillGeometry();

TEST(NotchLayout, SizesRadiiAndWings) {
    struct Case {
        bool open, moodWord, banner;
        QSizeF size;
        NotchLayout::Radii radii;
    } cases[] = {
        {true, false, false, {648, 350}, {14, 24}},
        {true, true, true, {648, 350}, {14, 24}},
        {false, false, false, {180 + 120 + 12, 32}, {6, 12}},
        {false, true, false, {180 + 208 + 12, 32}, {6, 12}},
        {false, false, true, {180 + 120 + 12, 32 + 22}, {6, 16}},
        {false, true, true, {180 + 208 + 12, 32 + 22}, {6, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << c.moodWord << c.banner);
        EXPECT_EQ(NotchLayout::notchSize(pill, c.open, c.moodWord, c.banner), c.size);
        EXPECT_EQ(NotchLayout::radii(c.open, c.banner), c.radii);
    }
    EXPECT_EQ(NotchLayout::wingWidth(true), 104);
    EXPECT_EQ(NotchLayout::wingWidth(false), 60);
}

TEST(NotchLayout, ShapeCurvesOutAtTheTopAndRoundsTheBottom) {
    const QRectF r(100, 0, 312, 32);
    const QPainterPath shape = NotchLayout::shape(r, {6, 12});
    EXPECT_EQ(shape.boundingRect(), r);
    struct Case {
        QPointF at;
        bool inside;
    } cases[] = {
        {{103, 0.3}, true},          // the top corners reach out to the full width
        {{409, 0.3}, true},
        {{103, 10}, false},          // below the top corners the sides are 6 in
        {{409, 10}, false},
        {{107, 10}, true},
        {{107, 31.5}, false},        // the bottom corners are rounded by 12
        {{256, 31.5}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape.contains(c.at), c.inside) << c.at.x() << "," << c.at.y();
}

TEST(NotchLayout, SpringPrecedence) {
    using C = NotchLayout::Change;
    struct Case {
        C change;
        std::optional<Spring> spring;
    } cases[] = {
        {{}, std::nullopt},
        {{true, true, true, false, true}, openSpring},    // opening beats a banner going
        {{true, false, true, true, true}, closeSpring},   // closing beats a banner coming
        {{false, false, true, true, true}, openSpring},   // a banner beats the wing
        {{false, false, true, false, true}, closeSpring},
        {{false, false, false, false, true}, closeSpring},
    };
    for (const Case& c : cases) {
        const auto got = NotchLayout::springFor(c.change);
        ASSERT_EQ(got.has_value(), c.spring.has_value());
        if (got)
            EXPECT_EQ(got->response, c.spring->response);
    }
}

// Hover scripts: each step changes the hover flag (or the editing flag) after some seconds.
TEST(NotchHover, OpensAfterRestAndClosesAfterLeaving) {
    struct Step {
        double after;
        enum { in, out, none } hover;
    };
    struct Case {
        const char* name;
        bool startOpen;
        std::vector<Step> steps;
        bool open;
        bool closeSpan;
    } cases[] = {
        {"in and out within 0.30 s", false, {{0, Step::in}, {0.29, Step::out}, {2, Step::none}}, false, false},
        {"resting 0.30 s opens", false, {{0, Step::in}, {0.30, Step::none}}, true, false},
        {"out and back within 0.35 s", true, {{0, Step::out}, {0.34, Step::in}, {2, Step::none}}, true, false},
        {"away 0.35 s closes", true, {{0, Step::out}, {0.35, Step::none}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchFixture f;
        NotchView& view = f.build();
        if (c.startOpen) {
            view.hoverChanged(true);
            f.advance(0.3);
            ASSERT_TRUE(view.isOpen());
        }
        for (const Step& s : c.steps) {
            f.advance(s.after);
            if (s.hover != Step::none)
                view.hoverChanged(s.hover == Step::in);
        }
        EXPECT_EQ(view.isOpen(), c.open);
        EXPECT_EQ(f.state().isNotchOpen(), c.open);
        EXPECT_EQ(f.perf->animating().contains(QStringLiteral("notch close")), c.closeSpan);
        if (c.open)
            EXPECT_TRUE(f.perf->animating().contains(QStringLiteral("notch open")));
    }
}

TEST(NotchHover, EditingKeepsItOpenUntilEditingEndsOutside) {
    NotchFixture f;
    NotchView& view = f.build();
    view.hoverChanged(true);
    f.advance(0.3);
    view.setEditing(true);
    f.textFieldFocused = true;
    view.hoverChanged(false);
    f.advance(5);
    EXPECT_TRUE(view.isOpen());
    view.setEditing(false); // the field lost its focus with the pointer outside
    EXPECT_FALSE(view.isOpen());

    // Editing flagged but no text field holds the focus: leaving clears the flag and closes.
    view.hoverChanged(true);
    f.advance(0.3);
    view.setEditing(true);
    f.textFieldFocused = false;
    view.hoverChanged(false);
    f.advance(0.35);
    EXPECT_FALSE(view.isOpen());
    EXPECT_FALSE(view.isEditing());

    // Editing ending with the pointer inside changes nothing.
    view.hoverChanged(true);
    f.advance(0.3);
    view.setEditing(true);
    view.setEditing(false);
    EXPECT_TRUE(view.isOpen());
}

Message whisper(BannerMode mode = BannerMode::three) {
    return Message{QUuid::createUuid(), QStringLiteral("see you <b>soon</b> <3"), mode, Date{800000000.0}};
}

TEST(NotchView, OpeningAndClosingReachTheState) {
    NotchFixture f;
    Outbox partner;
    partner.message = whisper();
    f.couple.partnerPublishes(partner);
    ASSERT_TRUE(f.state().banner());
    NotchView& view = f.build();
    ASSERT_TRUE(view.banner());
    EXPECT_TRUE(f.state().bannerStartedAt()); // the banner's first showing is stored
    EXPECT_EQ(view.targetNotchRect().height(), 32 + 22);

    view.setTab(NotchTab::note);
    view.setShowsSettings(true);
    view.setOpen(true);
    EXPECT_TRUE(f.state().isNotchOpen());
    EXPECT_FALSE(f.state().banner()); // opening clears the banner
    EXPECT_FALSE(view.banner());
    EXPECT_EQ(f.state().visibleTab(), std::nullopt); // the settings lie over the pages
    view.setShowsSettings(false);
    EXPECT_EQ(f.state().visibleTab(), NotchTab::note);

    view.setEditing(true);
    view.setShowsSettings(true);
    view.setOpen(false);
    EXPECT_FALSE(f.state().isNotchOpen());
    EXPECT_FALSE(view.showsSettings());
    EXPECT_FALSE(view.isEditing());
    EXPECT_EQ(f.state().visibleTab(), std::nullopt);
    EXPECT_EQ(view.targetNotchRect().size(), QSizeF(312, 32));
}

TEST(NotchView, AReplacedViewLeavesTheStateClosed) {
    for (bool byRetire : {true, false}) {
        SCOPED_TRACE(byRetire ? "retire" : "destructor");
        NotchFixture f;
        NotchView& view = f.build();
        view.setTab(NotchTab::mood);
        view.setOpen(true);
        ASSERT_TRUE(f.state().isNotchOpen());
        ASSERT_EQ(f.state().visibleTab(), NotchTab::mood);
        if (byRetire) {
            view.retire();
            view.hoverChanged(true); // a retired view ignores the pointer
            f.advance(1);
            EXPECT_FALSE(view.isOpen() && f.state().isNotchOpen());
        } else {
            f.build(); // the app installs a fresh view for a new geometry
            EXPECT_FALSE(f.view->isOpen());
            EXPECT_EQ(f.view->tab(), NotchTab::home);
        }
        EXPECT_FALSE(f.state().isNotchOpen());
        EXPECT_EQ(f.state().visibleTab(), std::nullopt);
    }
}

TEST(NotchView, ThePanelTakesThePointerOnlyOnTheNotch) {
    NotchFixture f;
    NotchPanel panel;
    NotchView& view = f.build();
    view.setParent(&panel); // the app puts the view into the panel
    EXPECT_EQ(panel.inputRegion(), QRegion(QRect((688 - 312) / 2, 0, 312, 32)));
    view.setOpen(true);
    for (int i = 0; i < 120; ++i)
        f.advance(1.0 / 60);
    EXPECT_EQ(panel.inputRegion(), QRegion(QRect((688 - 648) / 2, 0, 648, 350)));
    view.setParent(nullptr); // before the panel goes
}

TEST(NotchView, SpansForOpeningClosingAndTabs) {
    NotchFixture f;
    NotchView& view = f.build();
    view.setOpen(true);
    view.setTab(NotchTab::photo);
    view.setTab(NotchTab::pet);
    EXPECT_EQ(f.perf->animating(), QStringLiteral("notch open + pet tab + photo tab"));
}

TEST(OpenNotch, PagesAreBuiltOncePerOpeningAndHiddenWhenNotShown) {
    NotchFixture f;
    NotchView& view = f.build();
    view.setOpen(true);
    OpenNotchView* card = view.openCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->pageArea().size(), QSize(580, 240));
    for (NotchTab tab : {NotchTab::emoji, NotchTab::mood, NotchTab::emoji, NotchTab::pet})
        view.setTab(tab);
    EXPECT_EQ(f.pagesBuilt[NotchTab::emoji], 1);
    EXPECT_EQ(card->builtTabs(), (std::set<NotchTab>{NotchTab::home, NotchTab::emoji, NotchTab::mood, NotchTab::pet}));
    for (NotchTab tab : card->builtTabs()) {
        EXPECT_EQ(card->page(tab)->isShownTab(), tab == NotchTab::pet) << caseName(tab).toStdString();
        EXPECT_EQ(card->page(tab)->isVisibleTo(card), tab == NotchTab::pet) << caseName(tab).toStdString();
    }
    QPointer<NotchPage> kept = card->page(NotchTab::emoji);
    view.setOpen(false);
    EXPECT_EQ(f.state().visibleTab(), std::nullopt);
    f.advance(0.2); // the card fades out, then goes with its pages: they live per opening
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept);
    view.setOpen(true);
    EXPECT_EQ(view.openCard()->builtTabs(), std::set<NotchTab>{NotchTab::pet});
    EXPECT_EQ(f.pagesBuilt[NotchTab::pet], 2);
}

// The card on its way in and out is drawn by the view from the live card: what changes in it
// shows at the next paint, and the leaving card fades until it goes.
TEST(OpenNotch, TheCardIsDrawnLiveOnItsWayInAndOut) {
    NotchFixture f;
    NotchView& view = f.build(true);
    // The view at 2x; what it draws below the header's row (the notch itself is black).
    auto paint = [&] {
        QImage img(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        img.fill(Qt::transparent);
        view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img.copy(0, 2 * 32, img.width(), img.height() - 2 * 32);
    };
    auto lit = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) > 16;
        return n;
    };
    view.setOpen(true);
    f.advance(0.2); // half way in
    ASSERT_TRUE(view.openCard()->isHidden()); // drawn by the view
    const QImage home = paint();
    EXPECT_GT(lit(home), 200);
    view.setTab(NotchTab::mood);
    EXPECT_NE(paint(), home);

    f.advance(0.5);
    ASSERT_FALSE(view.openCard()->isHidden()); // at rest: drawn as itself
    view.setOpen(false);
    f.advance(0.05);
    EXPECT_GT(lit(paint()), 200);
    f.advance(0.2);
    EXPECT_EQ(lit(paint()), 0);
}

TEST(OpenNotch, SettingsDimTheBarAndTheCurrentButtonClosesThem) {
    NotchFixture f;
    Outbox partner;
    partner.mood = QStringLiteral("😊");
    partner.message = whisper();
    f.couple.partnerPublishes(partner);
    NotchView& view = f.build(true);
    view.setTab(NotchTab::stats);
    view.setOpen(true);
    OpenNotchView* card = view.openCard();
    EXPECT_TRUE(qobject_cast<StandInPage*>(card->page(NotchTab::stats))); // no factory: a stand-in
    view.setShowsSettings(true);
    ASSERT_TRUE(card->settingsPanel());
    EXPECT_FALSE(card->page(NotchTab::stats)->isShownTab());
    NotchTabBar* bar = card->tabBar();
    EXPECT_TRUE(bar->isDimmed());
    EXPECT_FALSE(bar->isSelected(NotchTab::stats));

    emit bar->tabClicked(NotchTab::stats);
    EXPECT_FALSE(view.showsSettings());
    EXPECT_FALSE(card->settingsPanel()); // built afresh at every showing
    EXPECT_EQ(f.state().visibleTab(), NotchTab::stats);
    EXPECT_TRUE(card->page(NotchTab::stats)->isShownTab());
}

TEST(NotchTabBar, SevenButtonsAndBadges) {
    FrameTicker ticker(Clock::system(), [] { return std::unique_ptr<FrameClock>(); });
    NotchTabBar bar(NotchTab::home, false, {NotchTab::home, NotchTab::note}, ticker);
    EXPECT_EQ(bar.tabs().size(), 7);
    EXPECT_EQ(bar.tabs().last(), NotchTab::pet);
    EXPECT_EQ(bar.size(), QSize(7 * 70 + 6 * 2 + 2 * 3, 46));
    EXPECT_EQ(bar.tabAt({3 + 6 * 72 + 35, 23}), NotchTab::pet);
    EXPECT_EQ(bar.tabAt({3 + 70 + 1, 23}), std::nullopt); // the gap between two buttons

    struct Case {
        NotchTab selection;
        bool dimmed;
        bool homeBadge, noteBadge;
    } cases[] = {
        {NotchTab::home, false, false, true}, // no badge on the selected page
        {NotchTab::home, true, true, true},   // the settings dim the bar: every badged page shows
        {NotchTab::note, false, true, false},
    };
    for (const Case& c : cases) {
        bar.setSelection(c.selection);
        bar.setDimmed(c.dimmed);
        EXPECT_EQ(bar.showsBadge(NotchTab::home), c.homeBadge);
        EXPECT_EQ(bar.showsBadge(NotchTab::note), c.noteBadge);
        EXPECT_FALSE(bar.showsBadge(NotchTab::mood));
    }
}

TEST(MessageBanner, PositionAndFinishFollowTheStart) {
    // 200 wide, text 100 wide: one pass in 7.5 s.
    struct Case {
        double elapsed;
        double x;
    } cases[] = {{0, 200}, {2.5, 100}, {7.5, 200}, {5, 0}, {7.4, 200 - 296}, {10, 100}};
    for (const Case& c : cases)
        EXPECT_NEAR(MessageBanner::bannerX(c.elapsed, 200, 100), c.x, 1e-9) << c.elapsed;
    EXPECT_DOUBLE_EQ(MessageBanner::passLength(200, 100), 7.5);
    EXPECT_DOUBLE_EQ(MessageBanner::finishDelay(0, 200, 100), 22.5);
    EXPECT_DOUBLE_EQ(MessageBanner::finishDelay(10, 200, 100), 12.5);
    EXPECT_DOUBLE_EQ(MessageBanner::finishDelay(40, 200, 100), 0);
}

TEST(MessageBanner, FinishIsKeyedOnTheTextAndTheSettledWidth) {
    NotchFixture f;
    struct Case {
        BannerMode mode;
        double widenAt; // the notch widens to its mood size then (negative: never)
    } cases[] = {{BannerMode::three, -1}, {BannerMode::three, 4}, {BannerMode::untilOpened, -1}};
    for (const Case& c : cases) {
        const Date start = f.clock.now();
        MessageBanner banner(whisper(c.mode), QStringLiteral("Ben"), start, f.clock, f.ticker, f.perf.get());
        int finished = 0;
        QObject::connect(&banner, &MessageBanner::finished, [&] { ++finished; });
        banner.setSettledWidth(200);
        const double tw = banner.textWidth();
        ASSERT_GT(tw, 0);
        double end = 3 * MessageBanner::passLength(200, tw);
        if (c.widenAt >= 0) {
            f.clock.advance(c.widenAt);
            banner.setSettledWidth(288);
            end = 3 * MessageBanner::passLength(288, tw);
        }
        const double passed = f.clock.now().since(start);
        f.clock.advance(end - passed - 0.01);
        EXPECT_EQ(finished, 0);
        f.clock.advance(1000);
        EXPECT_EQ(finished, c.mode == BannerMode::three ? 1 : 0);
    }
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// The pours fall from the bottom centre of the drawn notch, in the layer above everything, and
// are gone when the pour is.
// An effect in the fixture's virtual time whose pours the view shows.
struct Pouring {
    Pouring(NotchFixture& f, NotchView& view, quint32 seed) : random(seed), effect([&] {
        EmojiEffect::Environment env;
        env.clock = &f.clock;
        env.random = &random;
        return env;
    }()) {
        view.showPours(effect);
        layer = view.effectLayer()->findChild<PourLayer*>();
    }
    SeededRandom random;
    EmojiEffect effect;
    PourLayer* layer = nullptr;
};

TEST(NotchView, PoursFallFromTheBottomOfTheNotch) {
    NotchFixture f;
    NotchView& view = f.build();
    view.resize(688, 510);
    Pouring pouring(f, view, 2);
    EmojiEffect& effect = pouring.effect;
    PourLayer* pours = pouring.layer;
    ASSERT_TRUE(pours);
    const QRectF notch = view.notchRect();
    EXPECT_EQ(pours->anchor(), QPointF(notch.center().x(), notch.bottom()));

    auto paintedBelowTheNotch = [&] {
        QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        pours->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        int n = 0;
        for (int y = int(notch.bottom()); y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qAlpha(img.pixel(x, y)) > 0;
        return n;
    };
    effect.pour(QStringLiteral("\U0001F618"));
    f.advance(0.8);
    EXPECT_GT(paintedBelowTheNotch(), 100);
    f.advance(1.3);
    EXPECT_TRUE(effect.pours().isEmpty());
    EXPECT_EQ(paintedBelowTheNotch(), 0);
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// Pink-ish pixels (a heart's tints) inside `area` of a picture.
int pinkIn(const QImage& img, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            n += qAlpha(c) > 0 && qRed(c) > 120 && qRed(c) - qGreen(c) > 40;
        }
    return n;
}

QImage renderView(QWidget& view) {
    QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The pours come out from under the notch: as a glyph leaves the bottom edge, the part still
// inside the outline is hidden by it. On a panel that can't be see-through the panel is cut to
// the glyphs while they fall, and back to the outline when they are gone.
TEST(NotchView, PoursPassBehindTheNotchAndCutAnOpaquePanelToTheirGlyphs) {
    NotchFixture f;
    NotchPanel panel; // offscreen: no compositing manager
    ASSERT_FALSE(panel.isComposited());
    NotchView& view = f.build();
    view.setParent(&panel);
    panel.show();
    Pouring pouring(f, view, 3);
    EmojiEffect& effect = pouring.effect;
    PourLayer* pours = pouring.layer;
    ASSERT_TRUE(pours);
    EXPECT_TRUE(pours->isOpaque());
    const QRegion outline = NotchPanel::devicePixels(view.outline(), 1);
    EXPECT_EQ(panel.drawnRegion(), outline);

    const QRectF notch = view.notchRect();
    const QRect bottomEdge(int(notch.center().x()) - 40, int(notch.bottom()) - 8, 80, 8);
    const QRect below(int(notch.center().x()) - 70, int(notch.bottom()) + 1, 140, 150);
    effect.pour(QStringLiteral("\u2764\uFE0F"));
    int under = 0, out = 0;
    for (int i = 0; i < 60; ++i) { // the first second, frame by frame
        f.advance(1.0 / 60);
        const QImage img = renderView(view);
        under += pinkIn(img, bottomEdge);
        out += pinkIn(img, below);
        if (i == 40) {
            // The panel shows the outline and the glyphs' pixels, nothing else.
            const QRegion drawn = panel.drawnRegion();
            EXPECT_TRUE((drawn - outline).boundingRect().intersects(below)) << "the pour is cut off";
            EXPECT_EQ(drawn - outline, pours->shape() - outline);
            EXPECT_TRUE((drawn - outline - below).isEmpty());
        }
    }
    EXPECT_EQ(under, 0) << "glyphs drawn over the notch";
    EXPECT_GT(out, 50);
    f.advance(1.5);
    EXPECT_TRUE(effect.pours().isEmpty());
    EXPECT_EQ(panel.drawnRegion(), outline);
    view.setParent(nullptr); // before the panel goes
}

// Counts the paint events a widget takes.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// The pour layer lies over the whole notch but is hidden while no pour runs, so the notch's own
// repaints (the closed heart's beat, several a second) never reach it; a pour shows it, and it
// hides again once its glyphs are gone.
TEST(NotchView, AnIdlePourLayerTakesNoPaints) {
    NotchFixture f;
    NotchPanel panel;
    NotchView& view = f.build();
    view.setParent(&panel);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    Pouring pouring(f, view, 4);
    PourLayer* pours = pouring.layer;
    ASSERT_TRUE(pours);
    PaintCount paints(pours);
    const QRect heart = view.header()->heartBox().toAlignedRect().translated(view.header()->pos());
    EXPECT_FALSE(pours->isVisible());
    view.repaint(heart);
    EXPECT_EQ(paints.count, 0);

    pouring.effect.pour(QStringLiteral("\U0001F618"));
    EXPECT_TRUE(pours->isVisible());
    f.advance(0.5);
    QCoreApplication::processEvents();
    EXPECT_GT(paints.count, 0);
    f.advance(2.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pouring.effect.pours().isEmpty());
    EXPECT_FALSE(pours->isVisible());
    paints.count = 0;
    view.repaint(heart);
    EXPECT_EQ(paints.count, 0);
    view.setParent(nullptr); // before the panel goes
}

// A whisper arriving: the notch springs 22 points taller to make room for the banner, and the
// banner shows only inside it meanwhile, never below it.
TEST(NotchView, TheArrivingBannerStaysInsideTheSpringingNotch) {
    NotchFixture f;
    NotchView& view = f.build();
    view.resize(688, 510);
    f.advance(0.1);
    Outbox partner;
    partner.message = Message{QUuid::createUuid(), QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), BannerMode::three,
                              f.clock.now()};
    f.couple.partnerPublishes(partner);
    ASSERT_TRUE(view.banner());
    int outside = 0;
    for (int i = 0; i < 30; ++i) {
        f.advance(1.0 / 60);
        const QImage img = renderView(view);
        const QPainterPath shape = view.outline();
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < img.width(); ++x)
                outside += qAlpha(img.pixel(x, y)) > 0 && !shape.intersects(QRectF(x, y, 1, 1));
    }
    EXPECT_EQ(outside, 0) << "painted outside the notch";
    EXPECT_EQ(view.targetNotchRect().height(), 32 + 22);
}

// A popup, menu or dialog of the notch's own keeps the notch open while it is up (it takes the
// pointer, so the notch sees it leave); once it closes, the pointer decides.
TEST(NotchHover, AnOwnPopupCountsAsInside) {
    for (bool pointerBack : {false, true}) {
        SCOPED_TRACE(pointerBack ? "closed with the pointer on the notch" : "closed with the pointer away");
        NotchFixture f;
        NotchView& view = f.build();
        view.resize(688, 510);
        view.show();
        view.hoverChanged(true);
        f.advance(0.3);
        ASSERT_TRUE(view.isOpen());
        QToolTip::showText(view.mapToGlobal(QPoint(344, 60)), QStringLiteral("a tip"), view.header());
        EXPECT_EQ(view.ownWindow(), nullptr); // a tooltip holds nothing open
        QToolTip::hideText();
        auto* menu = new QMenu(view.header());
        menu->addAction(QStringLiteral("One"));
        menu->popup(view.mapToGlobal(QPoint(344, 100)));
        ASSERT_EQ(view.ownWindow(), menu);
        view.hoverChanged(false); // the popup took the pointer
        f.advance(2);
        EXPECT_TRUE(view.isOpen());
        EXPECT_TRUE(view.isHovering());
        QCursor::setPos(view.mapToGlobal(pointerBack ? view.notchRect().center().toPoint() : QPoint(10, 450)));
        menu->hide();
        QCoreApplication::sendPostedEvents();
        f.advance(0.35);
        EXPECT_EQ(view.isOpen(), pointerBack);
        delete menu;
    }
    // Someone else's window doesn't count.
    NotchFixture f;
    NotchView& view = f.build();
    view.setOpen(true);
    QMenu other;
    other.popup(QPoint(10, 10));
    EXPECT_EQ(view.ownWindow(), nullptr);
    view.hoverChanged(false);
    f.advance(0.35);
    EXPECT_FALSE(view.isOpen());
}

// The page buttons and the gear are buttons: the primary button pressed and released on the same
// one acts; another mouse button, or a release elsewhere, does nothing.
TEST(OpenNotch, TabsAndTheGearActOnThePrimaryButtonsRelease) {
    NotchFixture f;
    NotchView& view = f.build(true);
    view.resize(688, 510);
    view.show();
    view.setOpen(true);
    f.advance(1);
    NotchTabBar* bar = view.openCard()->tabBar();
    auto at = [&](NotchTab tab) {
        return NotchTabBar::buttonRect(static_cast<int>(bar->tabs().indexOf(tab))).center().toPoint();
    };
    QTest::mousePress(bar, Qt::LeftButton, {}, at(NotchTab::mood));
    EXPECT_EQ(view.tab(), NotchTab::home); // not on the press
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at(NotchTab::mood));
    EXPECT_EQ(view.tab(), NotchTab::mood);
    QTest::mouseClick(bar, Qt::RightButton, {}, at(NotchTab::photo));
    QTest::mouseClick(bar, Qt::MiddleButton, {}, at(NotchTab::photo));
    EXPECT_EQ(view.tab(), NotchTab::mood);
    QTest::mousePress(bar, Qt::LeftButton, {}, at(NotchTab::photo));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at(NotchTab::emoji)); // slid off
    EXPECT_EQ(view.tab(), NotchTab::mood);

    NotchHeaderView* header = view.header();
    const QPoint gear = header->gearRect().center().toPoint();
    QTest::mouseClick(header, Qt::RightButton, {}, gear);
    EXPECT_FALSE(view.showsSettings());
    QTest::mousePress(header, Qt::LeftButton, {}, gear);
    EXPECT_FALSE(view.showsSettings());
    QTest::mouseRelease(header, Qt::LeftButton, {}, gear);
    EXPECT_TRUE(view.showsSettings());
    QTest::mousePress(header, Qt::LeftButton, {}, gear);
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(view.showsSettings());
}

} // namespace
} // namespace vm::test
