#include "onboarding/scenes/scene_motion.h"
#include "onboarding/scenes/scene_painter.h"
#include "kit/symbols.h"
#include "support/raster_pool.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace vm {
namespace {

using namespace scene;

constexpr QSizeF size{272, 236};
constexpr double w = 272, h = 236;

void expectAt(const Sprite& s, QPointF at, double eps = 1e-6) {
    EXPECT_NEAR(s.centre.x(), at.x(), eps);
    EXPECT_NEAR(s.centre.y(), at.y(), eps);
}

TEST(StoryScenes, LoveHeartFliesFromPipToTheNotchAndHeartsPourToBun) {
    const QPointF pip = pipAnchor(size), bun = bunAnchor(size);
    EXPECT_EQ(pip, QPointF(0.27 * w, h - 54));
    EXPECT_EQ(bun, QPointF(0.73 * w, h - 54));

    // At every loop start: just above pip's head, full size.
    for (double loop : {0.0, 3.4, 6.8}) {
        const Sprite s = loveFlyingHeart(loop, size);
        expectAt(s, {pip.x(), pip.y() - 40});
        EXPECT_DOUBLE_EQ(s.scale, 1);
        EXPECT_DOUBLE_EQ(s.opacity, 1);
    }
    // At 1.156 s it reaches the notch at half size and vanishes (no fade).
    const Sprite top = loveFlyingHeart(1.156 - 1e-9, size);
    expectAt(top, {w / 2, 16}, 1e-5);
    EXPECT_NEAR(top.scale, 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(top.opacity, 1);
    EXPECT_DOUBLE_EQ(loveFlyingHeart(1.157, size).opacity, 0);
    // Halfway it arcs 20 points above the straight line.
    const Sprite mid = loveFlyingHeart(0.578, size);
    EXPECT_NEAR(mid.centre.y(), (pip.y() - 40 + 16) / 2 - 20, 1e-6);

    // Heart 0 appears just after 1.428 s at (w/2 − 18, 30) and is last seen just before 2.788 s.
    EXPECT_DOUBLE_EQ(lovePouringHeart(0, 1.428, size).opacity, 0);
    const Sprite first = lovePouringHeart(0, 1.428 + 1e-6, size);
    expectAt(first, {w / 2 - 18, 30}, 0.1);
    EXPECT_NEAR(first.opacity, 1, 1e-3);
    EXPECT_DOUBLE_EQ(first.rotation, -24);
    EXPECT_GT(lovePouringHeart(0, 2.7879, size).opacity, 0.5);
    EXPECT_DOUBLE_EQ(lovePouringHeart(0, 2.7881, size).opacity, 0);
    // Heart n leaves 0.204 s after heart n − 1; the fifth is cut off by the loop's end at q 0.85.
    EXPECT_DOUBLE_EQ(lovePouringHeart(4, 1.428 + 4 * 0.204 - 1e-6, size).opacity, 0);
    EXPECT_GT(lovePouringHeart(4, 3.399, size).opacity, 0.5);
    EXPECT_DOUBLE_EQ(lovePouringHeart(4, 3.401, size).opacity, 0);
    EXPECT_EQ(lovePouringPoints(0), 11);
    EXPECT_EQ(lovePouringPoints(2), 21);
    EXPECT_EQ(lovePouringPoints(4), 16);
}

TEST(StoryScenes, WhisperNotchGrowsScrollsAndOpensIntoTheConversation) {
    struct Case {
        double e, width, height, radius, open;
    } cases[] = {
        {0, 206, 28, 13, 0}, {0.6, 206, 28, 13, 0}, {1.2, 206, 50, 13, 0},
        {7.9, 206, 50, 13, 0}, {8.6, 236, 104, 18, 1}, {20, 236, 104, 18, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        const WhisperNotch n = whispersNotch(c.e);
        EXPECT_NEAR(n.width, c.width, 1e-9);
        EXPECT_NEAR(n.height, c.height, 1e-9);
        EXPECT_NEAR(n.radius, c.radius, 1e-9);
        EXPECT_NEAR(n.open, c.open, 1e-9);
    }
    EXPECT_DOUBLE_EQ(whispersNotch(1.2).grow, 1);

    // The line waits at 190, then moves 440 points at a constant speed and rests at −250.
    EXPECT_DOUBLE_EQ(whisperLineOffset(0), 190);
    EXPECT_DOUBLE_EQ(whisperLineOffset(1.2), 190);
    EXPECT_NEAR(whisperLineOffset(4.5), 190 - 220, 1e-9);
    EXPECT_NEAR(whisperLineOffset(2.2) - whisperLineOffset(3.2), 440 / 6.6, 1e-9);
    EXPECT_DOUBLE_EQ(whisperLineOffset(7.8), -250);
    EXPECT_DOUBLE_EQ(whisperLineOffset(30), -250);

    // Lines show from 9.311 s, 9.922 s and 10.533 s, springing in from nothing.
    EXPECT_EQ(conversationLinesShown(9.31), 0);
    EXPECT_EQ(conversationLinesShown(9.312), 1);
    EXPECT_EQ(conversationLinesShown(9.923), 2);
    EXPECT_EQ(conversationLinesShown(10.534), 3);
    EXPECT_EQ(conversationLinesShown(12), 3);
    EXPECT_DOUBLE_EQ(conversationLineAppearance(0, 9.31), 0);
    EXPECT_GT(conversationLineAppearance(0, 9.5), 0.5);
    EXPECT_NEAR(conversationLineAppearance(2, 12), 1, 0.01);

    // bun falls in love just after the notch opens.
    EXPECT_EQ(face(Slide::whispers, true, 8.9), "happy");
    EXPECT_EQ(face(Slide::whispers, true, 8.91), "love");
}

TEST(StoryScenes, EmojisPourFromUnderTheNotchStaggered) {
    for (int i = 0; i < emojiCount; ++i) {
        // The time at which emoji i's phase is 0.
        const double t0 = 2.2 * 1000 - 0.37 * i;
        const Sprite start = emojiPour(i, t0 + 1e-7, size);
        expectAt(start, {w / 2, 26}, 1e-3);
        EXPECT_NEAR(start.opacity, 1, 1e-6);
        const Sprite end = emojiPour(i, t0 + 2.2 - 1e-6, size);
        EXPECT_NEAR(end.centre.y(), 26 + 120, 1e-3);
        EXPECT_LT(end.opacity, 1e-3);
    }
    EXPECT_EQ(pouringEmoji(0), QString::fromUtf8("\u2764\uFE0F"));
    EXPECT_EQ(pouringEmoji(5), QString::fromUtf8("😘"));
    EXPECT_EQ(pouringEmojiPoints(2), 23);
}

TEST(StoryScenes, MoodsCycleCounterTicksAndFacesFollowTheSlide) {
    EXPECT_EQ(moodEmoji(moodIndex(0)), "🥺");
    EXPECT_EQ(moodEmoji(moodIndex(1.8)), "🍕");
    EXPECT_EQ(moodEmoji(moodIndex(3.6)), "😴");
    EXPECT_EQ(moodEmoji(moodIndex(5.4)), "🥺");
    EXPECT_DOUBLE_EQ(moodEntrance(1.8), 0);
    EXPECT_NEAR(moodEntrance(3.5), 1, 0.01);

    EXPECT_EQ(secondsCounter(700000), 115235000);
    EXPECT_EQ(secondsCounter(799999.9), 115334999);
    EXPECT_EQ(QLocale().toString(secondsCounter(800000)), "115,235,000");

    for (Slide s : allSlides) {
        SCOPED_TRACE(slideTitle(s).toStdString());
        const bool pipLoves = s == Slide::mood || s == Slide::seconds;
        const bool bunLoves = s != Slide::together && s != Slide::whispers;
        EXPECT_EQ(face(s, false, 100), pipLoves ? "love" : "happy");
        EXPECT_EQ(face(s, true, 1), bunLoves ? "love" : "happy");
    }
    EXPECT_NEAR(pipBob(0), 0, 1e-12);
    EXPECT_NEAR(bunBob(-1.3), 0, 1e-12);
    EXPECT_NEAR(heartbeatScale(M_PI / 9.6), 1.18, 1e-12); // sin peaks
    EXPECT_DOUBLE_EQ(heartbeatScale(-M_PI / 9.6), 1);      // rests in the negative half
}

// The characters are drawn 92 points wide at their anchors, by name; a missing picture draws
// nothing and the scene still draws.
TEST(StoryScenes, CharactersAreLookedUpByNameAndMissingOnesDrawNothing) {
    QStringList asked;
    QImage pic(46, 60, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::red);
    QImage out(272, 236, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    paintScene(p, size, Slide::love, 1000, 990, [&](const QString& name) {
        asked.append(name);
        return name == "pip-happy" ? pic : QImage();
    });
    p.end();
    EXPECT_EQ(asked, (QStringList{"pip-happy", "bun-love"}));
    const QPointF pip = pipAnchor(size) + QPointF(0, pipBob(1000));
    EXPECT_EQ(out.pixelColor(pip.toPoint()), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(QPoint(static_cast<int>(pip.x() + 45), static_cast<int>(pip.y()))), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(bunAnchor(size).toPoint()), QColor(Qt::white));
}

// A shape big enough that one fill has hundreds of spans, through a clip of two boxes as in a
// frame's repaint: filled by fillShape it looks as filled in bands, pixel for pixel, and an
// opaque one, filled in one pass, leaves Qt's raster thread pool asleep.
TEST(StoryScenes, ShapesFillAsInBandsWithoutWakingTheRasterPool) {
    struct Case {
        const char* name;
        QColor color;
        double opacity;
        bool onePass;
    };
    // The scenes' heart, about 160 pixels across, off the pixel grid.
    const QPainterPath heart = symbols::path(QStringLiteral("heart.fill"), 140).translated(100.3, 100.6);
    const QRegion twoBoxes = QRegion(0, 0, 200, 90) + QRegion(40, 120, 120, 80);
    for (const Case& c : {Case{"opaque", QColor(255, 55, 95), 1.0, true}, Case{"faded", QColor(255, 55, 95), 0.6, false},
                          Case{"translucent", QColor(44, 44, 46, 120), 1.0, false}}) {
        SCOPED_TRACE(c.name);
        for (double dpr : {1.0, 2.0}) {
            auto fill = [&](bool bands) {
                QImage image(QSize(200, 200) * dpr, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                image.fill(QColor(250, 240, 230));
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setClipRegion(twoBoxes);
                p.setOpacity(c.opacity);
                if (bands)
                    paintInBands(p, heart.boundingRect(), shapeBandRows, [&] { p.fillPath(heart, c.color); });
                else
                    fillShape(p, heart.boundingRect(), heart, c.color);
                return image;
            };
            const RasterPoolSwitches before;
            const QImage filled = fill(false);
            const QStringList woken = before.woken();
            EXPECT_TRUE(filled == fill(true)) << dpr;
            if (c.onePass)
                EXPECT_TRUE(woken.isEmpty()) << woken.join(' ').toStdString();
        }
    }
}

} // namespace
} // namespace vm
