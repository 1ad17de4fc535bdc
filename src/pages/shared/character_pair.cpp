/*
 * Draws two pictures as one faded image, by composing them at full strength in an offscreen layer
 * and then painting that layer once with the opacity.
 */
#include "pages/shared/character_pair.h"

#include "kit/characters.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm {

QSizeF CharacterPair::size() const {
    const QSizeF a = characters::fittedSize(left, width), b = characters::fittedSize(right, width);
    // For a width of 72 this is 144 - 6 = 138, as tall as the taller picture.
    return {2 * width - overlap, std::max(a.height(), b.height())};
}

void CharacterPair::draw(QPainter& painter, const QPointF& topLeft) const {
    const QSizeF s = size();
    if (s.height() <= 0)
        return;
    // Drawn into a layer first, so the fade applies to the pair as a whole.
    const double scale = std::max(1.0, painter.device()->devicePixelRatioF() *
                                           std::sqrt(std::abs(painter.transform().determinant())));
    // Sized in device pixels to stay sharp: at pixel ratio 2 under a 0.9 scaling the factor is
    // 1.8, and 138 becomes 248 pixels.
    QImage layer((s * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        characters::draw(p, left, QPointF(0, 0), width);
        characters::draw(p, right, QPointF(width - overlap, 0), width);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(topLeft, layer);
    painter.restore();
}

} // namespace vm
