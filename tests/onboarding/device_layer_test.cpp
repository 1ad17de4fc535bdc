#include "onboarding/scenes/device_layer.h"

#include "kit/shapes.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

namespace vm {
namespace {

// A notch-like still part: an antialiased black shape with a pink disc in it, inside `area`.
void paintBody(QPainter& p, const QRectF& area, const QColor& fill = Qt::black) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRect(area);
    p.fillPath(continuousRoundedRect(area.adjusted(0, -13, 0, 0), 13).intersected(box), fill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 143, 171));
    p.drawEllipse(QRectF(area.left() + 11, area.top() + 5.5, 17, 17));
}

QImage canvas(double scale) {
    QImage image(QSize(120, 80) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(207, 227, 255));
    return image;
}

int mostApart(const QImage& a, const QImage& b, const QRect& in) {
    int most = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

struct Placing {
    double scale;
    QPointF offset; // the painter's translation: whole or fractional device pixels
    QRectF area;
};

// Copied from a picture kept at the device's pixels, a part looks as painted in place: at 1× and
// 2×, on whole and fractional positions, the first time (the picture made) and after (kept).
TEST(DeviceLayers, CopiesLookAsThePartPaintedInPlace) {
    const Placing placings[] = {
        {1, {0, 0}, {20, 0, 80, 28}},       {2, {0, 0}, {20, 0, 80, 28}},    {1, {0.5, 0.25}, {20, 0, 80, 28}},
        {2, {0.3, 0.7}, {20.25, 3, 80.5, 50}}, {1, {7, 3}, {10.6, 2.2, 96, 40}},
        {1.5, {0, 0}, {20, 0, 80, 28}}, // painted in place: a copy would not land on whole pixels
    };
    for (const Placing& c : placings) {
        SCOPED_TRACE(testing::Message() << c.scale << "× at " << c.offset.x() << "," << c.offset.y());
        QImage direct = canvas(c.scale);
        {
            QPainter p(&direct);
            p.translate(c.offset);
            paintBody(p, c.area);
        }
        DeviceLayers layers;
        for (int round = 0; round < 2; ++round) {
            QImage copied = canvas(c.scale);
            QPainter p(&copied);
            p.translate(c.offset);
            layers.draw(p, c.area, 1, [&](QPainter& l) { paintBody(l, c.area); });
            p.end();
            EXPECT_LE(mostApart(direct, copied, copied.rect()), 1) << "round " << round;
            EXPECT_EQ(layers.kept(), c.scale == 1.5 ? 0 : 1);
        }
    }
}

// The picture is the key's, at this size and phase: another key, size or sub-pixel position
// is painted afresh, and only the most recent few are kept.
TEST(DeviceLayers, KeepsAPicturePerKeySizeAndPhase) {
    DeviceLayers layers(3);
    const QRectF area(20, 0, 80, 28);
    auto paintWith = [&](quint64 key, const QColor& fill, QPointF offset, QRectF at) {
        QImage image = canvas(1);
        QPainter p(&image);
        p.translate(offset);
        layers.draw(p, at, key, [&](QPainter& l) { paintBody(l, at, fill); });
        return image;
    };
    EXPECT_EQ(paintWith(1, Qt::black, {}, area).pixelColor(60, 5), QColor(Qt::black));
    EXPECT_EQ(paintWith(2, Qt::red, {}, area).pixelColor(60, 5), QColor(Qt::red));
    EXPECT_EQ(paintWith(1, Qt::black, {}, area).pixelColor(60, 5), QColor(Qt::black));
    // A taller part of the same key: its own picture, reaching down to its own bottom.
    EXPECT_EQ(paintWith(1, Qt::black, {}, area.adjusted(0, 0, 0, 20)).pixelColor(60, 40), QColor(Qt::black));
    EXPECT_EQ(layers.kept(), 3);
    // Half a pixel along: painted there, not the whole-pixel picture moved.
    QImage direct = canvas(1);
    {
        QPainter p(&direct);
        p.translate(0.5, 0);
        paintBody(p, area);
    }
    EXPECT_LE(mostApart(direct, paintWith(1, Qt::black, {0.5, 0}, area), direct.rect()), 1);
    EXPECT_EQ(layers.kept(), 3);
}

// Given what needs painting, bands wholly outside it are not copied; what is inside is the part
// as painted in place. A painter that fades paints the part directly.
TEST(DeviceLayers, CopiesOnlyBandsReachingWhatIsPaintedAndFadedPaintersPaintDirectly) {
    const QRectF area(10, 0, 100, 80);
    DeviceLayers layers;
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage direct = canvas(scale);
        {
            QPainter p(&direct);
            paintBody(p, area);
        }
        QImage copied = canvas(scale);
        const QRegion only(QRect(30, 60, 20, 10));
        {
            QPainter p(&copied);
            layers.draw(p, area, 1, [&](QPainter& l) { paintBody(l, area); }, &only);
        }
        EXPECT_LE(mostApart(direct, copied, QRect(QPoint(30, 60) * scale, QSize(20, 10) * scale)), 1);
        EXPECT_EQ(copied.pixelColor(QPoint(60, 2) * scale), QColor(207, 227, 255)) << "a band far above was copied";
    }
    QImage faded = canvas(1), fadedDirect = canvas(1);
    for (QImage* image : {&faded, &fadedDirect}) {
        QPainter p(image);
        p.setOpacity(0.5);
        if (image == &faded)
            layers.draw(p, area, 7, [&](QPainter& l) { paintBody(l, area); });
        else
            paintBody(p, area);
    }
    EXPECT_EQ(faded, fadedDirect);
}

} // namespace
} // namespace vm
