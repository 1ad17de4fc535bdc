#pragma once

// The couple's two little characters, pip (a round chick) and bun (a bunny), each with a happy
// and a loving face: "pip-happy", "pip-love", "bun-happy", "bun-love". Vector pictures on a
// transparent background, drawn fitted to a width with their aspect kept. An unknown name has
// no picture: nothing is drawn and the size is empty.

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace vm::characters {

QStringList names();
bool has(const QString& name);

// The picture's size at `width` (its aspect kept); empty for an unknown name.
QSizeF fittedSize(const QString& name, double width);
// Draws the picture `width` wide with its top-left corner at `topLeft`; false for an unknown name.
bool draw(QPainter& painter, const QString& name, const QPointF& topLeft, double width);
// The picture rendered `width` logical pixels wide at `devicePixelRatio`; null for an unknown name.
QImage image(const QString& name, double width, double devicePixelRatio = 1);

} // namespace vm::characters
