#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace vm::symbols {

// The notch's small pictograms, drawn from our own vector outlines by name ("heart.fill",
// "gearshape", "house", ...; a ".fill" name is the solid form of the same picture). Each is
// designed on a 24-unit square whose height matches text of `points` × 1.2, so a symbol set at
// the same size as a label sits with it naturally. Outlined forms get heavier with the weight.

bool has(const QString& name);
QStringList names();

// The symbol's outline (fill it with the path's own fill rule) at `points`, centred on the origin;
// empty for an unknown name.
QPainterPath path(const QString& name, double points, QFont::Weight weight = QFont::Normal);
// The square the symbol is designed in at `points` (the space to reserve for it).
QSizeF size(double points);
// Draws the symbol centred on `centre`.
void draw(QPainter& painter, const QString& name, const QPointF& centre, double points, const QColor& color,
          QFont::Weight weight = QFont::Normal);
// The symbol as an icon for a Qt control, drawn from its outline at whatever size and pixel
// density the control asks for; dimmed when the control is disabled.
QIcon icon(const QString& name, double points, const QColor& color, QFont::Weight weight = QFont::Normal);

} // namespace vm::symbols
