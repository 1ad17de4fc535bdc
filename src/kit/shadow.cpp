#include "kit/shadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <vector>

namespace vm {
namespace {

// One box-blur pass along the rows of an 8-bit alpha mask, in place.
void blurRows(uchar* bits, int w, int h, qsizetype stride, int r) {
    const int window = 2 * r + 1;
    std::vector<uchar> src(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        uchar* row = bits + y * stride;
        std::copy(row, row + w, src.begin());
        int sum = 0;
        for (int i = 0; i <= std::min(r, w - 1); ++i)
            sum += src[static_cast<size_t>(i)];
        for (int x = 0; x < w; ++x) {
            row[x] = static_cast<uchar>(sum / window);
            const int out = x - r, in = x + r + 1;
            if (out >= 0)
                sum -= src[static_cast<size_t>(out)];
            if (in < w)
                sum += src[static_cast<size_t>(in)];
        }
    }
}

// The same along the columns, a row at a time: one running sum per column keeps the reads in
// row order.
void blurColumns(uchar* bits, int w, int h, qsizetype stride, int r) {
    const int window = 2 * r + 1;
    std::vector<uchar> src(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        std::copy(bits + y * stride, bits + y * stride + w, src.begin() + static_cast<qsizetype>(y) * w);
    auto at = [&](int x, int y) { return static_cast<int>(src[static_cast<size_t>(y) * w + x]); };
    std::vector<int> sum(static_cast<size_t>(w), 0);
    for (int y = 0; y <= std::min(r, h - 1); ++y)
        for (int x = 0; x < w; ++x)
            sum[static_cast<size_t>(x)] += at(x, y);
    for (int y = 0; y < h; ++y) {
        uchar* row = bits + y * stride;
        const int out = y - r, in = y + r + 1;
        for (int x = 0; x < w; ++x) {
            int& s = sum[static_cast<size_t>(x)];
            row[x] = static_cast<uchar>(s / window);
            if (out >= 0)
                s -= at(x, out);
            if (in < h)
                s += at(x, in);
        }
    }
}

} // namespace

namespace {

// The blurred mask of `shape` (already moved so its bounds start at `margin`), coloured.
QImage blurredShadow(const QPainterPath& shape, QSize pixels, double margin, double radius, QRgb color, double dpr) {
    QImage mask(pixels, QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(margin, margin);
        p.fillPath(shape, Qt::black);
    }
    // Three box passes make a close Gaussian whose deviation is about half the radius.
    const int box = std::max(1, static_cast<int>(std::lround(radius * dpr / 2.0)));
    const int w = mask.width(), h = mask.height();
    const qsizetype stride = mask.bytesPerLine();
    uchar* bits = mask.bits();
    for (int i = 0; i < 3; ++i) {
        blurRows(bits, w, h, stride, box);
        blurColumns(bits, w, h, stride, box);
    }
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    const int ca = qAlpha(color), cr = qRed(color), cg = qGreen(color), cb = qBlue(color);
    for (int y = 0; y < h; ++y) {
        const uchar* m = mask.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = m[x] * ca / 255;
            row[x] = qRgba(cr * a / 255, cg * a / 255, cb * a / 255, a);
        }
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

struct Entry {
    QPainterPath shape; // moved so its bounds start at (0, 0)
    double radius;
    QRgb color;
    double dpr;
    QImage image;
};

// Most recently used first; bounded by pixels held.
struct Cache {
    std::list<Entry> entries;
    qint64 bytes = 0;
    ShadowCacheStats stats;
};

Cache& cache() {
    static Cache c;
    return c;
}

constexpr qint64 cacheBytes = 24 * 1024 * 1024;

} // namespace

ShadowCacheStats shadowCacheStats() { return cache().stats; }

void clearShadowCache() {
    cache().entries.clear();
    cache().bytes = 0;
}

void drawShadow(QPainter& painter, const QPainterPath& shape, double radius, const QColor& color,
                const QPointF& offset) {
    if (shape.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double margin = std::ceil(radius * 1.5) + 2;
    const QRectF shapeBounds = shape.boundingRect();
    const QPainterPath moved = shape.translated(-shapeBounds.topLeft());
    const QRgb rgba = color.rgba();
    Cache& c = cache();
    auto it = std::find_if(c.entries.begin(), c.entries.end(), [&](const Entry& e) {
        return e.radius == radius && e.color == rgba && e.dpr == dpr && e.shape == moved;
    });
    if (it != c.entries.end()) {
        ++c.stats.hits;
        c.entries.splice(c.entries.begin(), c.entries, it);
    } else {
        ++c.stats.misses;
        const QSize pixels(static_cast<int>(std::ceil((shapeBounds.width() + 2 * margin) * dpr)),
                           static_cast<int>(std::ceil((shapeBounds.height() + 2 * margin) * dpr)));
        QImage image = blurredShadow(moved, pixels, margin, radius, rgba, dpr);
        if (image.isNull())
            return;
        c.bytes += image.sizeInBytes();
        c.entries.push_front(Entry{moved, radius, rgba, dpr, std::move(image)});
        while (c.bytes > cacheBytes && c.entries.size() > 1) {
            c.bytes -= c.entries.back().image.sizeInBytes();
            c.entries.pop_back();
        }
    }
    // The blur hides where within a device pixel it lies: drawn on whole device pixels, so the
    // image is copied rather than resampled, and a shape that moves by fractions reuses it.
    QPointF at = shapeBounds.topLeft() - QPointF(margin, margin) + offset;
    const QTransform device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale) {
        const QPointF d = device.map(at);
        at = device.inverted().map(QPointF(std::round(d.x()), std::round(d.y())));
    }
    painter.drawImage(at, c.entries.front().image);
}

} // namespace vm
