#pragma once

#include <QPainterPath>
#include <QRectF>

namespace vm {

// Rounded rectangles with continuous corners: the curvature ramps up from the straight edge
// into a circular arc instead of jumping, which reads as softer than a plain quarter circle.
// `smoothing` is how much of each corner is given to the ramps (0 gives the plain circle,
// 0.6 is the usual look); a radius larger than half the shorter side is reduced to fit, and the
// ramps shrink first so the corner stays round.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius, double smoothing = 0.6);

// A capsule (stadium): the rect with fully rounded ends along its longer side.
QPainterPath capsule(const QRectF& rect);

// The same outlines moved inward by `inset` on every side with the radius reduced to match,
// for strokes drawn inside a shape's edge.
QPainterPath continuousRoundedRectInset(const QRectF& rect, double radius, double inset, double smoothing = 0.6);
QPainterPath capsuleInset(const QRectF& rect, double inset);

} // namespace vm
