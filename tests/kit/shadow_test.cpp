// The soft shadow: blurred once and kept, drawn the same as a fresh blur, on whole device pixels.

#include "kit/shadow.h"
#include "kit/shapes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vm {
namespace {

// A clear canvas of 160 by 120 points; with the ratio set, painters work in points whatever the
// density.
QImage canvas(double dpr) {
    QImage image(QSize(160, 120) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

QImage shadowOf(const QPainterPath& shape, double dpr, double radius = 6, QColor color = QColor(90, 30, 50, 160),
                QPointF offset = {0, 4}) {
    QImage image = canvas(dpr);
    QPainter p(&image);
    drawShadow(p, shape, radius, color, offset);
    return image;
}

// The blur as first written, pixel by pixel through QImage's accessors: three box passes along
// rows then columns, the window 2r + 1 with zeros beyond the edges, then the colour by the alpha.
QImage referenceShadow(const QPainterPath& shape, double dpr, double radius, QColor color, QPointF offset) {
    // Three passes of radius r reach 3r pixels, about 1.5 times the radius in points, and the
    // extra 2 leave room for rounding. A radius of 6 gives a margin of 11 against a reach of 9.
    const double margin = std::ceil(radius * 1.5) + 2;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage mask(static_cast<int>(std::ceil(bounds.width() * dpr)), static_cast<int>(std::ceil(bounds.height() * dpr)),
                QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        // Shape points are shifted first and then scaled, so the shift is in points.
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    // Radius 6 gives r = 3 at density 1 and 6 at density 2; the floor of 1 keeps a tiny radius
    // from turning the blur off.
    const int r = std::max(1, static_cast<int>(std::lround(radius * dpr / 2.0)));
    auto pass = [&](bool rows) {
        const int lines = rows ? mask.height() : mask.width(), len = rows ? mask.width() : mask.height();
        for (int line = 0; line < lines; ++line) {
            // The line is copied first because results go back into the same mask while later
            // windows still need the old values.
            std::vector<int> a(static_cast<size_t>(len));
            for (int i = 0; i < len; ++i)
                a[static_cast<size_t>(i)] = qAlpha(rows ? mask.pixel(i, line) : mask.pixel(line, i));
            for (int i = 0; i < len; ++i) {
                int sum = 0;
                for (int k = i - r; k <= i + r; ++k)
                    sum += (k >= 0 && k < len) ? a[static_cast<size_t>(k)] : 0;
                // The divisor stays 2r + 1 at the edges too, and the division rounds down.
                const QRgb v = qRgba(0, 0, 0, sum / (2 * r + 1));
                rows ? mask.setPixel(i, line, v) : mask.setPixel(line, i, v);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    {
        QPainter p(&mask);
        // SourceIn scales the colour by the mask's alpha: full coverage with a colour alpha of 160
        // ends at 160.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(mask.rect(), color);
    }
    // Set after the fill above, which worked in raw pixels; from here the mask is measured in
    // points.
    mask.setDevicePixelRatio(dpr);
    QImage image = canvas(dpr);
    QPainter p(&image);
    p.drawImage(bounds.topLeft() + offset, mask);
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                             std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

TEST(Shadow, LooksAsTheBlurItReplacesAtBothDensities) {
    const QPainterPath card = continuousRoundedRect(QRectF(30, 20, 90, 60), 14);
    for (double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        clearShadowCache();
        const QImage drawn = shadowOf(card, dpr);
        // A difference of up to two levels in a channel passes. The points checked next are the
        // card's centre (75, 50) moved down by the offset of 4, and a corner beyond the blur's
        // reach.
        EXPECT_LE(largestDifference(drawn, referenceShadow(card, dpr, 6, QColor(90, 30, 50, 160), {0, 4})), 2);
        // Dark under the middle of the shape, nothing far from it.
        EXPECT_GT(qAlpha(drawn.pixel(QPoint(75, 54) * dpr)), 150);
        EXPECT_EQ(qAlpha(drawn.pixel(QPoint(2, 2) * dpr)), 0);
    }
}

TEST(Shadow, BlurredOnceAndKeptBySizeColourAndDensityNotByPlace) {
    clearShadowCache();
    const QPainterPath card = continuousRoundedRect(QRectF(30, 20, 90, 60), 14);
    // Counts are compared as differences from here, so the test doesn't rely on clearing the cache
    // to reset them.
    const ShadowCacheStats start = shadowCacheStats();
    const QImage first = shadowOf(card, 1);
    EXPECT_EQ(shadowCacheStats().misses - start.misses, 1u);
    EXPECT_EQ(shadowOf(card, 1), first);
    // Moved by whole and by part pixels: the same picture, on whole pixels.
    const QImage moved = shadowOf(card.translated(10.3, -4.2), 1);
    // The move rounds to 10 right and 4 up, so moved (x + 10, y) matches first (x, y + 4); 150 by
    // 116 is the area both canvases share.
    EXPECT_EQ(moved.copy(10, 0, 150, 116), first.copy(0, 4, 150, 116));
    EXPECT_EQ(shadowCacheStats().misses - start.misses, 1u);
    EXPECT_EQ(shadowCacheStats().hits - start.hits, 2u);

    // Anything that changes the picture is blurred anew.
    shadowOf(card, 2);
    shadowOf(card, 1, 8);
    shadowOf(card, 1, 6, QColor(0, 0, 0, 100));
    shadowOf(continuousRoundedRect(QRectF(30, 20, 91, 60), 14), 1);
    // Density, radius, colour and a width of 91 instead of 90 each add one miss to the first.
    EXPECT_EQ(shadowCacheStats().misses - start.misses, 5u);
    EXPECT_EQ(shadowCacheStats().hits - start.hits, 2u);
}

} // namespace
} // namespace vm
