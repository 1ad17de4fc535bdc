#pragma once

// The shared pet, drawn in code from its kind, look, feeling, stage and the time. Pure: the same
// inputs always give the same picture, and everything that moves is a function of `time`, so a
// caller animates the pet by drawing it again with a later time. The painter is apart from any
// widget: the adoption previews, the dress-up swatches, the playground, the tests and the
// gallery all draw through it.

#include "model/pet.h"
#include "model/pet_records.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace vm {

// The three colours of a coat: body (body, head, paws, tail, a cat's outer ears), light (belly,
// a dog's muzzle) and dark (a dog's ears).
struct CoatColors {
    QColor body, light, dark;
};
CoatColors coatColors(PetCoat coat);

// A soft triangle with its tip at the top centre of `rect` and slightly bulging sides and base.
QPainterPath petTriangle(const QRectF& rect);
// One curve across `rect`: an arch touching the top edge (up) or a cup touching the bottom edge.
QPainterPath petArc(const QRectF& rect, bool up);

struct PetDrawing {
    PetKind kind = PetKind::cat;
    PetLook look;
    PetFeeling feeling = PetFeeling::content;
    PetStage stage = PetStage::grown;
    double time = 0;   // s, any monotonic clock
    double size = 100; // side of the square the drawing occupies

    // The pet's design square is 100 × 100 units; these map it onto the drawn square.
    static double stageFactor(PetStage stage);
    // Vertical scale of the breathing, about the feet.
    double breathing() const;
    bool isBlinking() const;

    // Draws the pet into the `size` square whose top-left corner is at the painter's origin.
    void paint(QPainter& painter) const;
    // The pet alone on a clear image of `size` × `scale` pixels.
    QImage render(double scale = 1) const;
};

} // namespace vm
