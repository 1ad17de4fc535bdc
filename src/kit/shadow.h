#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace vm {

// Paints the soft shadow of `shape` (in the painter's coordinates): the shape filled with
// `color`, blurred by `radius` points and moved by `offset`. Drawn at the device's pixel ratio.
void drawShadow(QPainter& painter, const QPainterPath& shape, double radius, const QColor& color,
                const QPointF& offset);

} // namespace vm
