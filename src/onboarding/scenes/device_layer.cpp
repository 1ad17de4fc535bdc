#include "onboarding/scenes/device_layer.h"

#include "onboarding/scenes/scene_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm {

void DeviceLayers::draw(QPainter& p, const QRectF& area, quint64 key, const std::function<void(QPainter&)>& paint,
                        const QRegion* within) {
    if (area.isEmpty())
        return;
    const QTransform device = p.deviceTransform();
    const double scale = device.m11();
    // At a fractional scale a copy's place in points does not land on whole device pixels.
    if (device.type() > QTransform::TxScale || scale != device.m22() || scale < 1 || scale != std::round(scale) ||
        p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        paint(p);
        return;
    }
    const QRectF onDevice = device.mapRect(area);
    const QPoint origin(static_cast<int>(std::floor(onDevice.left())), static_cast<int>(std::floor(onDevice.top())));
    const QPointF phase = onDevice.topLeft() - QPointF(origin);
    auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) {
        return k.key == key && k.size == area.size() && k.scale == scale && k.phase == phase;
    });
    if (it == kept_.end()) {
        QImage image(static_cast<int>(std::ceil(onDevice.right())) - origin.x(),
                     static_cast<int>(std::ceil(onDevice.bottom())) - origin.y(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter l(&image);
        l.setRenderHints(p.renderHints());
        l.setPen(p.pen());
        l.setBrush(p.brush());
        l.setFont(p.font());
        // The painter's own mapping, moved by whole device pixels: the same sub-pixel phase.
        l.setTransform(QTransform(scale, 0, 0, scale, device.dx() - origin.x(), device.dy() - origin.y()));
        paint(l);
        l.end();
        if (static_cast<int>(kept_.size()) >= most_)
            kept_.erase(kept_.begin());
        kept_.push_back({key, area.size(), scale, phase, std::move(image)});
        it = kept_.end() - 1;
    } else if (it != kept_.end() - 1) {
        std::rotate(it, it + 1, kept_.end());
        it = kept_.end() - 1;
    }
    const QImage& image = it->image;
    // Copied one device pixel for one, in bands (a copy of many rows through a clip of several
    // boxes goes to Qt's thread pool), each only where it reaches what is painted.
    const QTransform toPainter = device.inverted();
    for (int y = 0; y < image.height(); y += blitBandRows) {
        const int rows = std::min(blitBandRows, image.height() - y);
        const QRectF band = toPainter.mapRect(QRectF(origin.x(), origin.y() + y, image.width(), rows));
        if (within && !within->intersects(band.toAlignedRect()))
            continue;
        p.drawImage(band, image, QRectF(0, y, image.width(), rows));
    }
}

} // namespace vm
