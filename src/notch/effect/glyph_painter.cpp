#include "notch/effect/glyph_painter.h"

#include "notch/fonts.h"
#include "notch/symbols.h"

#include <QFont>
#include <QPainter>

#include <cmath>

namespace vm {

double glyphSide(double size) { return std::ceil(size * 1.5); }

double GlyphCache::quantizedScale(double scale) {
    return std::max(scaleStep, std::round(scale / scaleStep) * scaleStep);
}

const QPixmap& GlyphCache::pixmap(const Floater& f, double scale, double dpr) {
    const double q = quantizedScale(scale);
    const double points = std::round(f.size * 2) / 2 * q;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(f.character)
                            .arg(points, 0, 'f', 3)
                            .arg(dpr, 0, 'f', 2)
                            .arg(f.isHeart() ? f.tint.rgba() : 0u);
    auto it = cache_.find(key);
    if (it != cache_.end())
        return *it;
    if (cache_.size() >= capacity_)
        cache_.clear(); // glyphs of a finished effect are rarely needed again

    const double side = glyphSide(points);
    QPixmap pm(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(side / 2, side / 2);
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
    const double r = glyphSide(f.size) * std::max(m.scale, GlyphCache::scaleStep) * M_SQRT1_2 + 1;
    const QPointF c = centre + m.offset;
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

void paintGlyph(QPainter& painter, GlyphCache& cache, const Floater& f, QPointF centre, double t) {
    const GlyphMotion m = motion(f, t);
    if (m.opacity <= 0)
        return;
    const QPixmap& pm = cache.pixmap(f, m.scale, painter.device()->devicePixelRatioF());
    const QSizeF logical = pm.deviceIndependentSize();
    painter.save();
    painter.setOpacity(painter.opacity() * m.opacity);
    painter.translate(centre + m.offset);
    if (m.angle != 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.rotate(m.angle);
    }
    painter.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), pm);
    painter.restore();
}

} // namespace vm
