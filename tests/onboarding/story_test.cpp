#include "onboarding/story/onboarding_story.h"

#include "kit/tickers.h"
#include "onboarding/scenes/scene_motion.h"
#include "onboarding/scenes/scene_painter.h"
#include "support/paint_spy.h"
#include "support/raster_pool.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QBackingStore>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <numbers>

namespace vm {
namespace {

// A story on screen in virtual time, with frames delivered by hand.
struct StoryFixture : ::testing::Test {
    VirtualClock clock;
    FrameTicker ticker{clock, [] { return std::unique_ptr<FrameClock>(); }};
    OnboardingStory story{clock, &ticker};

    void SetUp() override {
        story.resize(340, 480);
        story.show();
    }
    void drag(double dx, double dy = 0) {
        const QPoint from(170, 200);
        QTest::mousePress(&story, Qt::LeftButton, {}, from);
        QTest::mouseRelease(&story, Qt::LeftButton, {}, from + QPointF(dx, dy).toPoint());
    }
};

TEST(StorySlides, TextsTintsAndDelays) {
    EXPECT_EQ(slideTitle(Slide::love), "Send love, notch to notch.");
    EXPECT_EQ(slideMessage(Slide::together), "End-to-end encrypted, no account, no sign-up.");
    EXPECT_EQ(slideTint(Slide::whispers), QColor(255, 233, 166));
    EXPECT_EQ(slideTint(Slide::mood), QColor(207, 239, 223));
    double cycle = 0;
    for (Slide s : allSlides)
        cycle += slideDelay(s);
    EXPECT_DOUBLE_EQ(slideDelay(Slide::whispers), 12);
    EXPECT_DOUBLE_EQ(cycle, 52);
    EXPECT_EQ(slideAt(-1), Slide::together);
    EXPECT_EQ(slideAt(6), Slide::love);
}

TEST_F(StoryFixture, DragsPageBeyondThirtyPointsAndWrapBothWays) {
    QSignalSpy changes(&story, &OnboardingStory::indexChanged);
    drag(-30);
    drag(30);
    drag(15, 0); // shorter than a drag
    EXPECT_EQ(story.index(), 0);
    EXPECT_EQ(changes.count(), 0);

    drag(31); // right on the first slide: the last, pushed in from the leading edge
    EXPECT_EQ(story.index(), 5);
    EXPECT_FALSE(story.forward());
    drag(-31); // left on the last: the first, from the trailing edge
    EXPECT_EQ(story.index(), 0);
    EXPECT_TRUE(story.forward());
    drag(-40, 25);
    EXPECT_EQ(story.index(), 1);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(StoryFixture, ArrowKeysPage) {
    QTest::keyClick(&story, Qt::Key_Right);
    QTest::keyClick(&story, Qt::Key_Right);
    EXPECT_EQ(story.index(), 2);
    QTest::keyClick(&story, Qt::Key_Left);
    EXPECT_EQ(story.index(), 1);
}

TEST_F(StoryFixture, AdvancesByItselfAfterEachSlidesDelayCountedFromTheLastChange) {
    // Left alone: 8 s, whispers 12 s, then 8 s each; a full cycle in 52 s.
    clock.advance(7.9);
    EXPECT_EQ(story.index(), 0);
    clock.advance(0.1);
    EXPECT_EQ(story.index(), 1);
    clock.advance(11.9);
    EXPECT_EQ(story.index(), 1);
    clock.advance(0.1);
    EXPECT_EQ(story.index(), 2);
    clock.advance(32);
    EXPECT_EQ(story.index(), 0);

    // A drag 5 s in shows the next slide for its full delay, not the 3 s left.
    clock.advance(5);
    drag(-50);
    EXPECT_EQ(story.index(), 1);
    clock.advance(11.9);
    EXPECT_EQ(story.index(), 1);
    clock.advance(0.1);
    EXPECT_EQ(story.index(), 2);

}

// Only the end of a drag acts: a press, a click or a movement too short to page neither holds
// nor restarts the countdown.
TEST_F(StoryFixture, ClicksAndShortMovesLeaveTheCountdownAlone) {
    clock.advance(5);
    QTest::mousePress(&story, Qt::LeftButton, {}, QPoint(100, 100));
    clock.advance(3); // the slide's 8 s are up while the button is down
    EXPECT_EQ(story.index(), 1);
    QTest::mouseRelease(&story, Qt::LeftButton, {}, QPoint(100, 100));
    clock.advance(6);
    QTest::mouseClick(&story, Qt::LeftButton, {}, QPoint(100, 100));
    drag(-25); // a drag, but too short to page
    clock.advance(6); // whispers: 12 s since it came
    EXPECT_EQ(story.index(), 2);
}

TEST_F(StoryFixture, HiddenStoryNeitherDrawsFramesNorPages) {
    EXPECT_TRUE(ticker.isRunning(&story));
    story.hide();
    EXPECT_FALSE(ticker.isRunning(&story));
    EXPECT_FALSE(story.isCountingDown());
    clock.advance(100);
    EXPECT_EQ(story.index(), 0);
    story.show();
    EXPECT_TRUE(ticker.isRunning(&story));
    clock.advance(8);
    EXPECT_EQ(story.index(), 1);
}

TEST_F(StoryFixture, EveryPageChangeStartsTheNewSlidesSceneAndPushesOverTheSpring) {
    const double before = story.sceneStart();
    clock.advance(3);
    story.page(1);
    EXPECT_DOUBLE_EQ(story.sceneStart(), before + 3);
    EXPECT_LT(story.transitionProgress(), 0.01);
    clock.advance(0.45);
    EXPECT_GT(story.transitionProgress(), 0.3);
    EXPECT_LT(story.transitionProgress(), 1);
    clock.advance(3);
    EXPECT_DOUBLE_EQ(story.transitionProgress(), 1);
}

// Between pushes a frame repaints the scene's card only, drawn over the kept layer of what does
// not move; the picture is the one a whole paint makes. A push repaints the column.
TEST_F(StoryFixture, FramesRepaintOnlyTheCardAndLookAsAWholePaint) {
    QList<QRegion> painted;
    struct Spy : QObject {
        QList<QRegion>* painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                painted->append(static_cast<QPaintEvent*>(e)->region());
            return false;
        }
    } spy;
    spy.painted = &painted;
    story.installEventFilter(&spy);
    QCoreApplication::processEvents();
    painted.clear();
    clock.advance(1.0 / 60);
    ticker.tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.isEmpty(); }));
    const QRect card = painted.last().boundingRect();
    EXPECT_LT(card.height(), 260);
    EXPECT_TRUE(QRect(0, 40, 340, 250).contains(card)) << card.x() << "," << card.y() << " " << card.width() << "×" << card.height();

    story.page(1);
    painted.clear();
    clock.advance(0.2);
    ticker.tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.isEmpty(); }));
    EXPECT_EQ(painted.last().boundingRect(), story.rect());
    clock.advance(3); // the push is over
    ticker.tick();

    // At the widget's own density (rendered elsewhere, its layers would be kept at its screen's).
    for (double dpr : {1.0}) {
        SCOPED_TRACE(dpr);
        for (int frame = 0; frame < 2; ++frame) { // the first builds the layer, the second uses it
            clock.advance(0.4);
            QImage framed(story.size() * dpr, QImage::Format_ARGB32_Premultiplied);
            framed.setDevicePixelRatio(dpr);
            story.render(&framed);
            QImage whole(framed.size(), framed.format());
            whole.setDevicePixelRatio(dpr);
            QPainter p(&whole);
            paintSlide(p, QRectF(story.rect()), story.slide(), clock.now().seconds, story.sceneStart(),
                       appCharacterPictures());
            p.end();
            int most = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) {
                    const QRgb a = framed.pixel(x, y), b = whole.pixel(x, y);
                    most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(most, 2) << "frame " << frame;
        }
    }
}

// Between pushes a part of the scene is painted only when it moved by a device pixel (or a step
// of a fade), and the story rests on the ticker until then. On the last slide only the
// characters move, each bobbing 3 points up and down: 12 whole pixels a bob, at 1×.
TEST_F(StoryFixture, PaintsOnlyPartsThatMovedByADevicePixelAndRestsBetween) {
    story.setIndex(5);
    PaintSpy spy(&story);
    clock.advance(1.0 / 60);
    ticker.tick();
    QCoreApplication::processEvents();
    spy.painted.clear();
    auto frameAt = [&](double t) {
        QImage image(story.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        paintSlide(p, QRectF(story.rect()), story.slide(), t, story.sceneStart(), appCharacterPictures());
        return image;
    };
    QImage onScreen = frameAt(clock.now().seconds);
    const double bob = 2 * std::numbers::pi / 2.4;
    int asked = 0, frames = 0;
    for (; frames < bob * 60; ++frames) {
        const qsizetype before = spy.painted.size(); // a frame woken from a rest paints as the clock moves
        clock.advance(1.0 / 60);
        asked += ticker.wantsFrames() ? 1 : 0;
        ticker.tick();
        QCoreApplication::processEvents();
        const QImage now = frameAt(clock.now().seconds);
        if (spy.painted.size() > before)
            onScreen = now;
        else // a frame left unpainted would have looked the same
            ASSERT_EQ(now, onScreen) << "frame " << frames;
    }
    EXPECT_GE(spy.painted.size(), 12);
    EXPECT_LE(spy.painted.size(), 26) << "of " << frames << " frames";
    EXPECT_LE(asked, spy.painted.size() + 2); // resting, the story wants no frames at all
    for (const QRegion& r : spy.painted) // the characters' boxes, at the card's foot
        EXPECT_GT(r.boundingRect().top(), 120) << r.boundingRect().y();

    // A page wakes a resting story at once: its push repaints the column.
    ASSERT_FALSE(ticker.wantsFrames());
    story.page(0);
    EXPECT_TRUE(ticker.wantsFrames());
    clock.advance(0.1);
    spy.painted.clear();
    ticker.tick();
    QCoreApplication::processEvents();
    ASSERT_FALSE(spy.painted.isEmpty());
    EXPECT_EQ(spy.painted.last().boundingRect(), story.rect());
}

// Alone on the ticker a frame is painted in its own tick, with nothing left for the event loop;
// beside another animation it is left to the window's one repaint after the tick.
TEST_F(StoryFixture, AFramePaintsInItsTickAloneAndJoinsTheWindowsRepaintBesideOthers) {
    story.setIndex(2); // the emojis move on every frame
    QCoreApplication::processEvents();
    PaintSpy spy(&story);
    clock.advance(1.0 / 60);
    ticker.tick();
    EXPECT_EQ(spy.painted.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.painted.size(), 1);

    QObject other;
    ticker.run(&other, [](double) { return true; });
    spy.painted.clear();
    clock.advance(1.0 / 60);
    ticker.tick();
    EXPECT_TRUE(spy.painted.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.painted.size(), 1);
}

// A slide's kept background drawn whole (a push's frame) is one copy where the painter clips to a
// rectangle at most, and copied in bands through a clip of several boxes: either way Qt's raster
// thread pool stays asleep and the pixels are those of the copy.
TEST(StoryBackground, DrawnWholeWithoutWakingTheRasterPool) {
    SlideBackground background;
    const QRectF column(0.4, 0, 340, 480); // pushed by a fraction of a pixel
    auto draw = [&](const QRegion& clip) {
        QImage image(QSize(360, 480), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        if (!clip.isEmpty())
            p.setClipRegion(clip);
        background.draw(p, column, Slide::emoji);
        return image;
    };
    const QImage whole = draw({}); // makes the picture
    for (const QRegion& clip : {QRegion(), QRegion(10, 10, 300, 400), QRegion(0, 0, 360, 200) + QRegion(40, 260, 200, 200)}) {
        SCOPED_TRACE(clip.rectCount());
        const RasterPoolSwitches before;
        const QImage drawn = draw(clip);
        EXPECT_TRUE(before.woken().isEmpty()) << before.woken().join(' ').toStdString();
        for (const QRect& r : clip.isEmpty() ? QRegion(drawn.rect()) : clip)
            EXPECT_TRUE(drawn.copy(r) == whole.copy(r));
    }
}

// A slide whose notch moves repaints the notch's band and the characters' boxes, never the card.
TEST_F(StoryFixture, PaintsTheNotchBandAndTheCharactersApart) {
    story.setIndex(3); // the moods come and go in the notch's row
    QCoreApplication::processEvents(); // the new slide's whole paint
    PaintSpy spy(&story);
    int frames = 0;
    for (; frames < 4 * 60; ++frames) {
        clock.advance(1.0 / 60);
        ticker.tick();
        QCoreApplication::processEvents();
    }
    int notch = 0;
    for (const QRegion& r : spy.painted) {
        notch += r.boundingRect().top() < 90 ? 1 : 0;
        for (const QRect& b : r)
            EXPECT_TRUE(b.bottom() < 90 || b.top() > 120) << b.y() << " " << b.height();
    }
    EXPECT_GE(notch, 4); // two entrances
    EXPECT_LT(spy.painted.size(), frames / 2);
}

} // namespace
} // namespace vm

namespace vm {
namespace {

// On the slides where hearts, emojis or the whisper line move on every frame, a frame repaints
// only around the boxes of what moved. What the screen holds after each frame (the window's own pixels,
// partial paints and skipped frames included) is, pixel for pixel, what a whole repaint at that
// moment draws; and the repainted area stays a small part of the scene. Run at 1× and (ctest's
// "At2x." copies) 2×.
struct SpriteCase {
    const char* name;
    Slide slide;
    double from, to; // seconds since the slide appeared
    double mostMeanShare; // of the scene's area, repainted per frame on average
};

void PrintTo(const SpriteCase& c, std::ostream* os) {
    *os << c.name;
}

struct StorySprites : StoryFixture, ::testing::WithParamInterface<SpriteCase> {};

QImage asRgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

TEST_P(StorySprites, FramesRepaintTheMovedSpritesBoxesAndLookAsAWholeRepaint) {
    const SpriteCase c = GetParam();
    story.setIndex(static_cast<int>(c.slide));
    QCoreApplication::processEvents(); // the new slide's whole paint
    // The same slide, never shown, repainted whole for each frame to compare with.
    OnboardingStory reference{clock, &ticker};
    reference.resize(story.size());
    reference.setIndex(static_cast<int>(c.slide));
    ASSERT_DOUBLE_EQ(reference.sceneStart(), story.sceneStart());
    const double dpr = story.devicePixelRatioF();
    auto wholeRepaint = [&] {
        QImage image(story.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        reference.render(&image);
        return asRgb(image);
    };

    const double frame = 1.0 / 60;
    while (clock.now().seconds - story.sceneStart() < c.from) {
        clock.advance(frame);
        ticker.tick();
        QCoreApplication::processEvents();
    }
    // The window's pixels: the offscreen platform keeps them in an image.
    QBackingStore* store = story.backingStore();
    ASSERT_TRUE(store && store->paintDevice()->devType() == QInternal::Image);
    PaintSpy spy(&story);
    const double sceneArea = 272.0 * 236;
    double painted = 0;
    int frames = 0;
    for (; clock.now().seconds - story.sceneStart() < c.to; ++frames) {
        const qsizetype before = spy.painted.size(); // a frame may paint in its tick
        clock.advance(frame);
        ticker.tick();
        QCoreApplication::processEvents();
        for (qsizetype i = before; i < spy.painted.size(); ++i)
            for (const QRect& r : spy.painted[i])
                painted += double(r.width()) * r.height();
        const QImage screen = asRgb(*static_cast<QImage*>(store->paintDevice()));
        const QImage whole = wholeRepaint();
        ASSERT_EQ(screen.size(), whole.size());
        ASSERT_TRUE(screen == whole) << "frame " << frames << " at " << clock.now().seconds - story.sceneStart()
                                     << " s, painted " << spy.painted.size() - before << " times";
    }
    ASSERT_GT(frames, 0);
    const double mean = painted / frames / sceneArea;
    RecordProperty("meanRepaintedShare", QString::number(mean, 'f', 3).toStdString());
    EXPECT_LT(mean, c.mostMeanShare) << painted / frames << " of " << sceneArea << " a frame";
    for (const QRegion& r : spy.painted) // within the card
        EXPECT_TRUE(QRect(0, 40, 340, 250).contains(r.boundingRect()));
}

INSTANTIATE_TEST_SUITE_P(
    Slides, StorySprites,
    ::testing::Values(SpriteCase{"love", Slide::love, 0, 2 * scene::loveLoop, 0.25},
                      SpriteCase{"emoji", Slide::emoji, 0, 4.4, 0.45},
                      SpriteCase{"whispers", Slide::whispers, 1.3, 7.8, 0.3}), // the line passing through
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vm
