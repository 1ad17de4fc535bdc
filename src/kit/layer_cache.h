#pragma once

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <cmath>
#include <functional>

namespace vm {

// A drawing kept as a pixmap at the painter's density and drawn again while its key stays the
// same: for parts of a view that repaint every frame around them but rarely change themselves
// (text with colour emoji, whose glyphs are decoded from PNG bitmaps on every draw).
class LayerCache {
public:
    // Draws `size` at `origin`; `draw` paints the layer at (0, 0) when the key, the size or the
    // density changed.
    void draw(QPainter& painter, const QPointF& origin, const QSizeF& size, const QString& key,
              const std::function<void(QPainter&)>& draw) {
        // The density of what is really painted into: a widget rendered into a HiDPI picture
        // (the gallery) reports its own ratio as the painter's device; the picture is the engine's.
        const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
        const double dpr = target ? target->devicePixelRatioF() : 1.0;
        if (key != key_ || size != size_ || dpr != dpr_ || pixmap_.isNull()) {
            key_ = key;
            size_ = size;
            dpr_ = dpr;
            pixmap_ = QPixmap(QSize(static_cast<int>(std::ceil(size.width() * dpr)),
                                    static_cast<int>(std::ceil(size.height() * dpr))));
            pixmap_.setDevicePixelRatio(dpr);
            pixmap_.fill(Qt::transparent);
            QPainter p(&pixmap_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            draw(p);
        }
        painter.drawPixmap(origin, pixmap_);
    }
    void clear() { pixmap_ = QPixmap(); }

private:
    QPixmap pixmap_;
    QString key_;
    QSizeF size_;
    double dpr_ = 0;
};

} // namespace vm
