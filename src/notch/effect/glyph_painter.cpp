#include "notch/effect/glyph_painter.h"

#include "kit/fonts.h"
#include "kit/symbols.h"

#include <QFont>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace vm {

double glyphSide(double size) { return std::ceil(size * 1.5); }

int GlyphCache::resolutionFor(double pixels) {
    int side = 16;
    while (side < pixels && side < 512)
        side *= 2;
    return side;
}

const QPixmap& GlyphCache::pixmap(const Floater& f, double pixels) {
    const int side = resolutionFor(pixels);
    const QString key = QStringLiteral("%1|%2|%3").arg(f.character).arg(side).arg(f.isHeart() ? f.tint.rgba() : 0u);
    auto it = cache_.find(key);
    if (it != cache_.end())
        return *it;
    if (cache_.size() >= capacity_)
        cache_.clear(); // glyphs of a finished effect are rarely needed again

    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The glyph's font size is two thirds of its square, as glyphSide() reserves.
    const double points = side / 1.5;
    const QPointF centre(side / 2.0, side / 2.0);
    if (f.isHeart()) {
        symbols::draw(p, QStringLiteral("heart.fill"), centre, points, f.tint);
    } else {
        QFont font(QString::fromLatin1(emojiFamily));
        font.setPixelSize(std::max(1, int(std::round(points))));
        p.setFont(font);
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, f.character);
    }
    p.end();
    return *cache_.insert(key, pm);
}

QRectF glyphBox(const Floater& f, QPointF centre, double t) {
    const GlyphMotion m = motion(f, t);
    if (m.opacity <= 0)
        return {};
    // The rotated square fits in a circle of half its diagonal.
    const double r = glyphSide(f.size) * std::max(m.scale, 0.0) * M_SQRT1_2 + 1;
    const QPointF c = centre + m.offset;
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

void paintGlyph(QPainter& painter, GlyphCache& cache, const Floater& f, QPointF centre, double t) {
    const GlyphMotion m = motion(f, t);
    if (m.opacity <= 0 || m.scale <= 0)
        return;
    const double side = glyphSide(f.size) * m.scale; // logical
    // The density of what is really painted into: a view rendered into a HiDPI picture reports
    // its own ratio as the painter's device, the picture is the paint engine's.
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const QPixmap& pm = cache.pixmap(f, side * (target ? target->devicePixelRatioF() : 1.0));
    painter.save();
    painter.setOpacity(painter.opacity() * m.opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(centre + m.offset);
    if (m.angle != 0)
        painter.rotate(m.angle);
    painter.drawPixmap(QRectF(-side / 2, -side / 2, side, side), pm, QRectF(pm.rect()));
    painter.restore();
}

} // namespace vm
