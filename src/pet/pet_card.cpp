/*
 * Fills the widget with a rounded card shape, over which Qt then paints its children.
 */
#include "pet/pet_card.h"

#include "model/constants.h"
#include "kit/shapes.h"

#include <QPainter>

namespace vm {

void PetCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same corner radius, 16, as the adoption stage beside it.
    p.fillPath(continuousRoundedRect(QRectF(rect()), 16), Palette::card());
}

} // namespace vm
