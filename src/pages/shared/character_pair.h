#pragma once

// Two character pictures side by side as the empty photo states show them: each `width` wide,
// overlapping by 6, the pair faded as one (so neither shows through the other).

#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vm {

struct CharacterPair {
    QString left;
    QString right;
    double width = 64;
    double opacity = 0.85;

    static constexpr double overlap = 6;

    QSizeF size() const;
    void draw(QPainter& painter, const QPointF& topLeft) const;
};

} // namespace vm
