#pragma once

// A still part of a scene that is repainted under moving ones on many frames (a notch's body
// under its beating heart), kept as a picture in the device's pixels and copied instead of
// filled again: made at the same device scale and sub-pixel phase as the place it is copied to,
// the copy holds the pixels that painting it there would give.

#include <QImage>
#include <QRectF>
#include <QRegion>

#include <functional>
#include <vector>

class QPainter;

namespace vm {

class DeviceLayers {
public:
    explicit DeviceLayers(int most = 8) : most_(most) {}

    // Paints what `paint` draws within `area` (painter coordinates; nothing it draws may reach
    // outside it), from the picture kept for `key`, this area's size and its place on the
    // device; `within` (painter coordinates), when given, is all that needs painting. A painter
    // that turns, skews or fades draws `paint` directly.
    void draw(QPainter& painter, const QRectF& area, quint64 key, const std::function<void(QPainter&)>& paint,
              const QRegion* within = nullptr);
    int kept() const { return static_cast<int>(kept_.size()); }

private:
    struct Kept {
        quint64 key;
        QSizeF size;
        double scale;
        QPointF phase;
        QImage image;
    };
    int most_;
    std::vector<Kept> kept_; // the most recently used last
};

} // namespace vm
