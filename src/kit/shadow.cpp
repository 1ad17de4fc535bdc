#include "kit/shadow.h"

#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vm {
namespace {

// One box-blur pass over the alpha channel of a premultiplied ARGB image, along rows or columns.
void boxPass(QImage& img, int r, bool horizontal) {
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w, len = horizontal ? w : h;
    std::vector<int> src(static_cast<size_t>(len));
    for (int line = 0; line < lines; ++line) {
        auto px = [&](int i) -> QRgb& {
            const int x = horizontal ? i : line, y = horizontal ? line : i;
            return reinterpret_cast<QRgb*>(img.scanLine(y))[x];
        };
        for (int i = 0; i < len; ++i)
            src[static_cast<size_t>(i)] = qAlpha(px(i));
        int sum = 0;
        const int window = 2 * r + 1;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < len) ? src[static_cast<size_t>(i)] : 0;
        for (int i = 0; i < len; ++i) {
            const int a = sum / window;
            px(i) = qRgba(0, 0, 0, a);
            const int out = i - r, in = i + r + 1;
            if (out >= 0)
                sum -= src[static_cast<size_t>(out)];
            if (in < len)
                sum += src[static_cast<size_t>(in)];
        }
    }
}

} // namespace

void drawShadow(QPainter& painter, const QPainterPath& shape, double radius, const QColor& color,
                const QPointF& offset) {
    if (shape.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double margin = std::ceil(radius * 1.5) + 2;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage img(static_cast<int>(std::ceil(bounds.width() * dpr)), static_cast<int>(std::ceil(bounds.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return;
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    // Three box passes make a close Gaussian whose deviation is about half the radius.
    const int box = std::max(1, static_cast<int>(std::lround(radius * dpr / 2.0)));
    for (int i = 0; i < 3; ++i) {
        boxPass(img, box, true);
        boxPass(img, box, false);
    }
    {
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), color);
    }
    img.setDevicePixelRatio(dpr);
    painter.drawImage(bounds.topLeft() + offset, img);
}

} // namespace vm
