#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QtGlobal>

class QPainter;

namespace vm {

// Paints the soft shadow of `shape` (in the painter's coordinates): the shape filled with
// `color`, blurred by `radius` points and moved by `offset`. Drawn at the device's pixel ratio.
// The blurred image is kept (by shape, radius, colour and ratio; not by position) and drawn on
// whole device pixels, so a shadow costs a copy on every frame but the first.
void drawShadow(QPainter& painter, const QPainterPath& shape, double radius, const QColor& color,
                const QPointF& offset);

// How often a kept shadow was drawn (hits) and how often one was blurred (misses), since launch.
struct ShadowCacheStats {
    quint64 hits = 0;
    quint64 misses = 0;
};
ShadowCacheStats shadowCacheStats();
void clearShadowCache();

} // namespace vm
