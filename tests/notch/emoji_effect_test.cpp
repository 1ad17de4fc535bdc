/*
 * Drives the emoji effect on a virtual clock with seeded randomness, so that pours, splashes and
 * their ends can be checked at exact times. play() chooses between pours in the notch and a splash
 * in a full-screen window; both are made of Floater values, which motion() turns into offset,
 * scale, angle and opacity at a given time. Those functions are tested alone, and the effect's
 * lifetimes through Rig, whose callbacks stand in for the screen, the compositor and the window.
 * The last tests use a real SplashWindow to check what it repaints and how its store is cleared.
 */
#include "notch/effect/emoji_effect.h"
#include "notch/effect/glyph_painter.h"
#include "notch/effect/splash_window.h"
#include "kit/tickers.h"
#include "model/constants.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QPainter>
#include <QTest>

#include <algorithm>

#include <functional>
#include <set>

namespace vm {
namespace {

const QString kiss = QStringLiteral("\U0001F618");
const QString star = QStringLiteral("\u2B50");

NotchGeometry screenOf(double w, double h) {
    NotchGeometry g{};
    g.screenFrame = QRectF(0, 0, w, h);
    return g;
}

// An effect on a virtual clock whose splash "window" is a plain widget the test can count.
struct Rig {
    // The effect is given pointers to the clock and the random source, so both are declared before
    // it and outlive it when the rig is destroyed.
    VirtualClock clock;
    SeededRandom random{7};
    std::optional<NotchGeometry> geometry = screenOf(1920, 1080);
    bool composited = true;
    double ratio = 1;
    int windowsOpened = 0;
    int raised = 0;
    QStringList logged;
    std::unique_ptr<EmojiEffect> effect;

    Rig() {
        EmojiEffect::Environment env;
        env.clock = &clock;
        env.random = &random;
        // The callbacks read the rig's fields at the time of the call, so a test can take the
        // screen away or change the ratio between two splashes. They capture this, so a Rig has to
        // stay where it was built.
        env.geometry = [this] { return geometry; };
        env.canSplash = [this] { return composited; };
        // The widget has no parent, so no other widget deletes it; the reuse test relies on the
        // effect to do that.
        env.openWindow = [this](const QRectF&, EmojiEffect&) {
            ++windowsOpened;
            return new QWidget;
        };
        env.ratio = [this](const QRectF&) { return ratio; };
        env.splashShown = [this] { ++raised; };
        env.log = [this](const QString& line) { logged << line; };
        effect = std::make_unique<EmojiEffect>(env);
    }
};

// Every emoji gets the same Date, so a case about the newest one rests on its place in the list:
// the last entry counts as the newest.
SentEmoji sent(const QString& c, EmojiMode mode = EmojiMode::notch) { return SentEmoji{c, mode, Date{1}}; }

TEST(EmojiEffect, PlayDispatchesByCountAndTheNewestMode) {
    struct Case {
        const char* name;
        qint64 count;
        QList<SentEmoji> emojis;
        // A pour is expected for each emoji. Zero splash glyphs also means that no window may
        // open.
        int pours;
        int splashGlyphs;
    } cases[] = {
        {"empty list", 3, {}, 0, 0},
        {"count below one", 0, {sent(kiss)}, 0, 0},
        {"one in the notch", 1, {sent(kiss)}, 1, 0},
        {"two overlap", 2, {sent(kiss), sent(star)}, 2, 0},
        {"three splash", 3, {sent(kiss), sent(star), sent(kiss)}, 0, 24},
        {"one full screen", 1, {sent(kiss, EmojiMode::fullScreen)}, 0, 18},
        {"newest decides", 2, {sent(kiss, EmojiMode::fullScreen), sent(star)}, 2, 0},
    };
    // A new rig for each case keeps the pours, glyphs and window counts of one case out of the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.effect->play(c.count, c.emojis);
        EXPECT_EQ(rig.effect->pours().size(), c.pours);
        EXPECT_EQ(rig.effect->glyphs().glyphs().size(), c.splashGlyphs);
        EXPECT_EQ(rig.windowsOpened, c.splashGlyphs ? 1 : 0);
        EXPECT_EQ(rig.raised, rig.windowsOpened); // the notch panel goes back on top
    }
}

// The expected counts follow eight glyphs per emoji, held between 18 and 60: 2 emojis would give
// 16 and get 18, 3 give 24, and 8 would give 64 and get 60. Each further glyph adds 0.08 s, so the
// 6 between 18 and 24 lengthen the splash from 4.36 to 4.84.
TEST(EmojiEffect, SplashCountsAndLengths) {
    struct Case {
        int emojis, glyphs;
        double length;
    } cases[] = {{1, 18, 4.36}, {2, 18, 4.36}, {3, 24, 4.84}, {7, 56, 7.4}, {8, 60, 7.72}, {30, 60, 7.72}};
    const QStringList pool = {kiss, star, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                              QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
    SeededRandom random(1);
    for (const auto& c : cases) {
        // The index is appended so that the strings stay distinct when the pool of eight wraps:
        // entry 8 is the first emoji again but ends in 8, not 0. Without it the check on turns
        // could miss a wrong order among 30 emojis.
        QStringList chars;
        for (int i = 0; i < c.emojis; ++i)
            chars << pool.at(i % pool.size()) + QString::number(i);
        const QList<Floater> floaters = splashFloaters(chars, {1920, 1080}, random);
        EXPECT_EQ(floaters.size(), c.glyphs) << c.emojis;
        EXPECT_NEAR(splashLength(floaters), c.length, 1e-9) << c.emojis;
        for (int i = 0; i < floaters.size(); ++i)
            EXPECT_EQ(floaters[i].character, chars.at(i % chars.size())); // the emojis take turns
    }
    EXPECT_EQ(splashLength({}), 0);
}

TEST(EmojiEffect, RandomValuesStayInTheirRanges) {
    // The sets gather what turned up over all seeds. Range checks alone would also pass for a
    // generator stuck on one value; the comparisons at the end demand that every listed count and
    // tint occurs, and no other.
    std::set<QRgb> pourTints, splashTints;
    std::set<int> pourCounts;
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        SeededRandom random(seed);
        for (const QString& c : {Floater::heart, kiss}) {
            const QList<Floater> pour = pourFloaters(c, random);
            pourCounts.insert(pour.size());
            for (int i = 0; i < pour.size(); ++i) {
                const Floater& f = pour[i];
                EXPECT_EQ(f.start, QPointF(0, 0));
                EXPECT_GE(f.travel.width(), -24);
                EXPECT_LE(f.travel.width(), 24);
                EXPECT_GE(f.travel.height(), 100);
                EXPECT_LE(f.travel.height(), 130);
                // The sideways drift is a whole number, unlike the other values, which are only
                // checked against a range.
                EXPECT_EQ(f.travel.width(), std::round(f.travel.width()));
                // Sway may go to either side but is never near zero, hence the check on its
                // absolute value.
                EXPECT_GE(std::abs(f.sway), 6);
                EXPECT_LE(std::abs(f.sway), 8);
                EXPECT_LE(std::abs(f.spin), 14);
                EXPECT_GE(f.size, c == Floater::heart ? 14 : 17);
                EXPECT_LE(f.size, c == Floater::heart ? 20 : 25);
                // Floaters start a quarter second apart. With at most three, the last starts at
                // 0.5 and flies for 1.5, so a pour is over after 2 s, the lifetime checked in
                // APourIsGoneTwoSecondsLater.
                EXPECT_DOUBLE_EQ(f.delay, i * 0.25);
                EXPECT_DOUBLE_EQ(f.duration, 1.5);
                pourTints.insert(f.tint.rgba());
            }
        }
        // On this 1000 by 800 screen the starts keep 40 from either side and lie 30 below the
        // bottom edge. Travel height is negative because y grows downwards in Qt, and its 320 to
        // 400 are 40 to 50 percent of the screen height.
        for (const Floater& f : splashFloaters({kiss}, {1000, 800}, random)) {
            EXPECT_GE(f.start.x(), 40);
            EXPECT_LE(f.start.x(), 960);
            EXPECT_EQ(f.start.y(), 830);
            EXPECT_GE(f.travel.width(), -40);
            EXPECT_LE(f.travel.width(), 40);
            EXPECT_GE(-f.travel.height(), 320);
            EXPECT_LE(-f.travel.height(), 400);
            EXPECT_GE(std::abs(f.sway), 10);
            EXPECT_LE(std::abs(f.sway), 20);
            EXPECT_LE(std::abs(f.spin), 20);
            EXPECT_GE(f.size, 14);
            EXPECT_LE(f.size, 32);
            splashTints.insert(f.tint.rgba());
        }
    }
    EXPECT_EQ(pourCounts, (std::set<int>{2, 3}));
    EXPECT_EQ(pourTints, (std::set<QRgb>{Palette::pink().rgba(), Palette::blush().rgba()}));
    EXPECT_EQ(splashTints,
              (std::set<QRgb>{Palette::pink().rgba(), Palette::blush().rgba(), QColor(Qt::white).rgba()}));
}

// The side margins of 40 take up 80, so these widths leave no range to draw from and each glyph
// starts in the middle: at 79 that is 39.5. Width zero has to work too.
TEST(EmojiEffect, ANarrowScreenCentresTheSplash) {
    SeededRandom random(3);
    for (double w : {0.0, 50.0, 79.0})
        for (const Floater& f : splashFloaters({kiss}, {w, 600}, random))
            EXPECT_DOUBLE_EQ(f.start.x(), w / 2);
}

// The start is delayed by 0.5, so every time below is written as 0.5 plus the time in flight.
// Before the start the glyph is invisible, unmoved and at its smallest scale of 0.4.
TEST(EmojiEffect, MotionAtItsKeyTimes) {
    Floater f;
    f.travel = {30, 120};
    f.sway = 7;
    f.spin = 12;
    f.size = 20;
    f.delay = 0.5;
    f.duration = 1.5;
    const GlyphMotion before = motion(f, 0.4);
    EXPECT_EQ(before.opacity, 0);
    EXPECT_EQ(before.scale, 0.4);
    EXPECT_EQ(before.offset, QPointF(0, 0));

    // One third into the flight the sway is fully added to the path: 0.33 * 30 + 7 = 16.9. At two
    // thirds it is fully subtracted: 0.66 * 30 - 7 = 12.8.
    const GlyphMotion third = motion(f, 0.5 + 0.5);
    EXPECT_NEAR(third.offset.x(), 0.33 * 30 + 7, 1e-9);
    EXPECT_NEAR(third.offset.y(), 0.33 * 120, 1e-9);
    EXPECT_DOUBLE_EQ(third.opacity, 1);

    const GlyphMotion twoThirds = motion(f, 0.5 + 1.0);
    EXPECT_NEAR(twoThirds.offset.x(), 0.66 * 30 - 7, 1e-9);
    EXPECT_NEAR(twoThirds.offset.y(), 0.66 * 120, 1e-9);

    EXPECT_NEAR(motion(f, 0.5 + 0.12 * 1.5).opacity, 1, 1e-9);  // faded in
    EXPECT_NEAR(motion(f, 0.5 + 0.06 * 1.5).opacity, 0.5, 1e-9); // half way in
    EXPECT_NEAR(motion(f, 0.5 + 0.25 * 1.5).scale, 1, 0.05);     // the spring has about arrived
    EXPECT_GT(motion(f, 0.5 + 0.1).scale, 0.4);

    // The sway has died out by the end, so the offset equals the travel exactly.
    const GlyphMotion end = motion(f, 0.5 + 1.5);
    EXPECT_EQ(end.offset, QPointF(30, 120));
    EXPECT_DOUBLE_EQ(end.angle, 12);
    EXPECT_EQ(end.opacity, 0); // invisible after the flight
    EXPECT_EQ(motion(f, 10).opacity, 0);
}

TEST(EmojiEffect, APourIsGoneTwoSecondsLater) {
    Rig rig;
    rig.effect->pour(kiss);
    rig.clock.advance(1.0);
    rig.effect->pour(star);
    EXPECT_EQ(rig.effect->pours().size(), 2);
    rig.clock.advance(1.0);
    // This has to be an ASSERT, since first() on an empty list is undefined and the next line must
    // not run then.
    ASSERT_EQ(rig.effect->pours().size(), 1);
    EXPECT_EQ(rig.effect->pours().first().floaters.first().character, star);
    // Time counts while the machine sleeps too.
    rig.clock.sleepMachine(1.0);
    // The clock now stands at 3, two seconds after the second pour; running what is due lets the
    // effect drop it.
    rig.clock.runDue();
    EXPECT_TRUE(rig.effect->pours().isEmpty());
}

TEST(EmojiEffect, SplashesShareOneWindowThatClosesAtTheLaterEnd) {
    Rig rig;
    rig.effect->splash({kiss});         // ends at 4.36
    rig.clock.advance(2.0);
    rig.effect->splash({star, kiss, star}); // 24 glyphs, ends at 2 + 4.84
    EXPECT_EQ(rig.windowsOpened, 1);
    EXPECT_EQ(rig.effect->glyphs().glyphs().size(), 42);
    // This brings the clock to 4.37, just past the first end. The next steps go to 6.82 and then
    // 6.84, on either side of the later end.
    rig.clock.advance(4.36 - 2.0 + 0.01);
    EXPECT_NE(rig.effect->splashWindow(), nullptr); // the first end passed, the later holds
    rig.clock.advance(2.0 + 4.84 - 4.37 - 0.02);
    EXPECT_NE(rig.effect->splashWindow(), nullptr);
    rig.clock.advance(0.02);
    EXPECT_EQ(rig.effect->splashWindow(), nullptr);
    EXPECT_TRUE(rig.effect->glyphs().glyphs().isEmpty());
}

// Between splashes the window is kept hidden and shown again for the next splash, as long as it
// still fits the notch's screen and that screen's pixel ratio; otherwise it is made anew.
TEST(EmojiEffect, TheNextSplashReusesTheHiddenWindowWhileItFits) {
    struct Case {
        const char* name;
        // Applied while the first window is hidden, so the next splash has to notice the change by
        // itself.
        std::function<void(Rig&)> change;
        bool reused;
    };
    const Case cases[] = {
        {"same screen", [](Rig&) {}, true},
        {"other screen size", [](Rig& r) { r.geometry = screenOf(2560, 1440); }, false},
        {"screen moved", [](Rig& r) { r.geometry->screenFrame.moveLeft(1920); }, false},
        {"pixel ratio changed", [](Rig& r) { r.ratio = 2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.effect->splash({kiss});
        // QPointer turns null when the widget is deleted, which is how the test tells a hidden
        // window from a destroyed one. splashWindow() cannot show that, as it returns null in both
        // cases.
        const QPointer<QWidget> first = rig.effect->splashWindow();
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->isVisible());
        rig.clock.advance(10);
        EXPECT_EQ(rig.effect->splashWindow(), nullptr);
        ASSERT_TRUE(first); // kept, hidden
        EXPECT_FALSE(first->isVisible());

        c.change(rig);
        rig.effect->splash({star});
        EXPECT_EQ(rig.windowsOpened, c.reused ? 1 : 2);
        EXPECT_EQ(bool(first), c.reused); // a window that no longer fits is gone
        ASSERT_TRUE(rig.effect->splashWindow());
        EXPECT_TRUE(rig.effect->splashWindow()->isVisible());
        EXPECT_EQ(rig.raised, 2); // the notch goes back above it at every showing
    }
}

// Made ready ahead of the first splash: the splash then opens no window of its own. Without a
// screen or a compositing manager nothing is made.
TEST(EmojiEffect, APreparedWindowServesTheFirstSplash) {
    Rig rig;
    // The two obstacles are tried one at a time, each with the other condition met, so that each
    // is shown to be enough to stop the preparation.
    rig.composited = false;
    rig.effect->prepareSplash();
    rig.composited = true;
    rig.geometry.reset();
    rig.effect->prepareSplash();
    EXPECT_EQ(rig.windowsOpened, 0);

    rig.geometry = screenOf(1920, 1080);
    rig.effect->prepareSplash();
    // A second call while a window is kept must not open another.
    rig.effect->prepareSplash();
    EXPECT_EQ(rig.windowsOpened, 1);
    ASSERT_TRUE(rig.effect->keptSplashWindow());
    EXPECT_FALSE(rig.effect->keptSplashWindow()->isVisible());
    EXPECT_EQ(rig.effect->splashWindow(), nullptr);
    rig.effect->splash({kiss});
    EXPECT_EQ(rig.windowsOpened, 1);
    EXPECT_EQ(rig.effect->splashWindow(), rig.effect->keptSplashWindow());
}

// Eight emojis make 60 glyphs, so three splashes add 180 and the limit drops the oldest 60, which
// is the whole first splash.
TEST(EmojiEffect, TheSplashKeepsTheNewest120Glyphs) {
    Rig rig;
    rig.effect->splash(QStringList(8, kiss));
    rig.effect->splash(QStringList(8, star));
    rig.effect->splash(QStringList(8, QStringLiteral("X")));
    const auto& glyphs = rig.effect->glyphs().glyphs();
    ASSERT_EQ(glyphs.size(), 120);
    EXPECT_EQ(glyphs.first().floater.character, star); // the first 60 are gone
    EXPECT_EQ(glyphs.last().floater.character, QStringLiteral("X"));
}

TEST(EmojiEffect, NoScreenSkipsASplashWithoutTrace) {
    Rig rig;
    rig.geometry.reset();
    rig.effect->splash({kiss});
    EXPECT_EQ(rig.windowsOpened, 0);
    EXPECT_TRUE(rig.effect->glyphs().glyphs().isEmpty());
    // Minus infinity means that no end was ever set: the skipped splash must not leave an end time
    // behind.
    EXPECT_EQ(rig.effect->splashEnds(), -std::numeric_limits<double>::infinity());
    rig.geometry = screenOf(800, 600);
    rig.effect->splash({kiss});
    EXPECT_EQ(rig.windowsOpened, 1);
}

// The screen is still there and only compositing is missing. Each emoji then becomes one pour, 3 +
// 1 = 4, while the second splash adds no further log line.
TEST(EmojiEffect, WithoutACompositorASplashPoursAndSaysSoOnce) {
    Rig rig;
    rig.composited = false;
    rig.effect->splash({kiss, star, kiss});
    rig.effect->splash({star});
    EXPECT_EQ(rig.windowsOpened, 0);
    EXPECT_EQ(rig.effect->pours().size(), 4);
    EXPECT_EQ(rig.logged.size(), 1);
}

// A real splash window's surroundings: virtual time, fixed randomness, a ticker stepped by hand.
struct SplashRig {
    SplashRig() {
        env.clock = &clock;
        env.random = &random;
    }
    VirtualClock clock;
    SeededRandom random{5};
    // The factory returns no frame clock, so nothing drives frames on its own and the tests decide
    // when one happens.
    FrameTicker ticker{clock, [] { return std::unique_ptr<FrameClock>(); }};
    EmojiEffect::Environment env;
};

// The splash window repaints only the boxes its glyphs pass through, never the whole screen,
// and stops asking for frames once the splash is over.
TEST(SplashWindow, RepaintsOnlyWhereGlyphsMove) {
    SplashRig rig;
    VirtualClock& clock = rig.clock;
    FrameTicker& ticker = rig.ticker;
    EmojiEffect::Environment& env = rig.env;
    env.geometry = [] { return std::optional(screenOf(1920, 1080)); };
    // Declared before the effect because the callback writes to it by reference and must find it
    // alive for as long as the effect exists.
    QPointer<SplashWindow> window;
    env.openWindow = [&](const QRectF& screen, EmojiEffect& e) {
        window = new SplashWindow(screen, e, &ticker);
        return window.data();
    };
    EmojiEffect effect(env);
    effect.splash({kiss});
    ASSERT_TRUE(window);
    clock.advance(1.0);
    EXPECT_TRUE(window->frame());
    const QRect damage = window->lastDamage().boundingRect();
    EXPECT_FALSE(damage.isEmpty());
    // Only the height is limited, here to 648, since the glyphs start spread over the width and
    // their common box may be wide.
    EXPECT_LT(window->lastDamage().boundingRect().height(), 1080 * 0.6);

    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    // The image starts fully transparent, so any pixel with alpha afterwards was painted by a
    // glyph. Looking at every second row and column is enough for a rough count.
    img.fill(Qt::transparent);
    QPainter p(&img);
    window->paintGlyphs(p, img.rect());
    p.end();
    int painted = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (qAlpha(img.pixel(x, y)))
                ++painted;
    EXPECT_GT(painted, 50);

    clock.advance(10);
    ASSERT_TRUE(window); // hidden at the splash's end, kept for the next
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(ticker.isRunning(window.data()));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowTransparentForInput));
}

// The splash window is prepared ahead of its first showing a band per turn of the event loop: the
// turn that starts it writes no more than a band of the full-screen store, and the turns after it
// write the rest, so that every pixel ends cleared however it was before (where the platform's
// store is see-through; the offscreen one of the tests is opaque and never cleared).
TEST(SplashWindow, PreparesItsStoreABandPerTurn) {
    SplashRig rig;
    EmojiEffect effect(rig.env);
    SplashWindow window(QRectF(0, 0, 1920, 1080), effect, &rig.ticker);
    // Asking for the native id creates the native window, and with it the backing store, without
    // showing the widget.
    window.winId();
    QBackingStore* store = window.backingStore();
    ASSERT_TRUE(store);
    store->resize(window.size());
    // What an earlier showing could have left: paint everywhere.
    store->beginPaint(QRegion(window.rect()));
    {
        // The inner block ends the painter before endPaint(), which must not be called while one
        // is still active on the store.
        QPainter p(store->paintDevice());
        p.fillRect(window.rect(), Qt::red);
    }
    store->endPaint();
    auto* image = dynamic_cast<QImage*>(store->paintDevice());
    ASSERT_TRUE(image);

    window.prepare();
    // No event loop turn has passed since prepare(), so these rows are the work of the starting
    // turn alone. The byte limit then makes the band size independent of the screen's width.
    const int first = window.preparedRows();
    EXPECT_GT(first, 0);
    EXPECT_LE(qsizetype(first) * image->bytesPerLine(), SplashWindow::prepareBandBytes);
    EXPECT_FALSE(window.isPrepared());
    // Waiting runs the real event loop, which the later bands need; advancing the virtual clock
    // would not turn it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isPrepared(); }));
    EXPECT_EQ(window.preparedRows(), window.height());
    if (image->hasAlphaChannel()) {
        for (int y = 0; y < image->height(); y += 7) {
            // A pixel equal to zero has neither colour nor alpha, so no red may be left. Every
            // seventh row is sampled across its full width.
            const auto* line = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            ASSERT_TRUE(std::all_of(line, line + image->width(), [](QRgb c) { return c == 0; })) << "row " << y;
        }
    }
}

} // namespace
} // namespace vm
