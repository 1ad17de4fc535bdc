#pragma once

// Draws floaters. Each glyph is rendered once into a pixmap per (character, size, scale step,
// tint, pixel ratio) and then only blitted with its rotation and opacity, so a frame of 60
// glyphs costs 60 small blits, not 60 text layouts.

#include "notch/effect/floater.h"

#include <QHash>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vm {

class GlyphCache {
public:
    explicit GlyphCache(int capacity = 600) : capacity_(capacity) {}

    // The glyph at `size` points × `scale`, for a device of `dpr`; its logical size is square.
    const QPixmap& pixmap(const Floater& floater, double scale, double dpr);
    int count() const { return static_cast<int>(cache_.size()); }

    // Scales are rendered in steps of this size (the spring's overshoot included).
    static constexpr double scaleStep = 0.05;
    static double quantizedScale(double scale);

private:
    int capacity_;
    QHash<QString, QPixmap> cache_;
};

// The square a glyph's pixmap covers at scale 1, in points.
double glyphSide(double size);
// Everything the glyph may paint at time t when centred on `centre` (rotation included), in the
// coordinates of `centre`; empty while it is invisible.
QRectF glyphBox(const Floater& floater, QPointF centre, double t);
// Paints one glyph centred on `centre` + its offset at time t.
void paintGlyph(QPainter& painter, GlyphCache& cache, const Floater& floater, QPointF centre, double t);

} // namespace vm
