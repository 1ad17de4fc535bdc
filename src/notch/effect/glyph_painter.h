#pragma once

// Draws floaters. Each glyph is rendered once into a pixmap per (character, tint, resolution
// step) and then only drawn scaled, turned and faded, so a frame of 60 glyphs costs 60 small
// transformed blits, never a text layout. The resolution steps are powers of two at or above the
// size drawn, so a glyph is only ever scaled down by less than half (sharp, without aliasing),
// and a splash of random sizes and a springing scale needs a handful of pixmaps per emoji.

#include "notch/effect/floater.h"

#include <QHash>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vm {

class GlyphCache {
public:
    explicit GlyphCache(int capacity = 256) : capacity_(capacity) {}

    // A square pixmap of the glyph with at least `pixels` device pixels a side.
    const QPixmap& pixmap(const Floater& floater, double pixels);
    int count() const { return static_cast<int>(cache_.size()); }

    // The side, in device pixels, of the pixmap drawn for `pixels`: the next power of two.
    static int resolutionFor(double pixels);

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
