/*
 * Builds small pictures as filled paths and registers their builders by name. Each builder takes a
 * line width, turns its lines into outlines of that width with stroke() and unites them with any
 * solid shapes, so that one fill draws the whole picture.
 */
#include "pet/pet_symbols.h"

#include "kit/symbols.h"

#include <QPainterPathStroker>
#include <QTransform>

namespace vm {
namespace {

// Turns a line into the outline of its stroke with round ends and corners; simplified() merges the
// overlaps where pieces cross.
QPainterPath stroke(const QPainterPath& line, double width) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(line).simplified();
}

QPainterPath checkmark(double w) {
    QPainterPath line(QPointF(5, 12.5));
    line.lineTo(10, 17.5);
    line.lineTo(19, 6.5);
    // Heavier than the given width: 2 gives a stroke of 2.8.
    return stroke(line, w * 1.4);
}

QPainterPath forkKnife(double w) {
    QPainterPath fork;
    for (double x : {5.0, 8.0, 11.0}) {
        fork.moveTo(x, 3);
        fork.lineTo(x, 8.5);
    }
    fork.moveTo(5, 8.5);
    fork.quadTo(5, 11.5, 8, 11.5);
    fork.quadTo(11, 11.5, 11, 8.5);
    fork.moveTo(8, 11.5);
    fork.lineTo(8, 21);
    QPainterPath out = stroke(fork, w);
    // The blade is a solid shape, so unlike the fork and the handle its size doesn't follow the
    // width.
    QPainterPath blade(QPointF(17.5, 2.5));
    blade.cubicTo(QPointF(21, 5), QPointF(21, 11), QPointF(19, 13));
    blade.lineTo(16, 13);
    blade.closeSubpath();
    out = out.united(blade);
    QPainterPath handle(QPointF(17.5, 12));
    handle.lineTo(17.5, 21);
    return out.united(stroke(handle, w * 1.3)).simplified();
}

QPainterPath paintbrush(double w) {
    QPainterPath handle(QPointF(20.5, 3.5));
    handle.lineTo(12.5, 11.5);
    QPainterPath out = stroke(handle, w * 1.6);
    // The bristles: a drop that ends in a point at the lower left.
    QPainterPath head(QPointF(14.5, 11));
    head.cubicTo(QPointF(15.5, 14), QPointF(12.5, 17), QPointF(3.5, 20.5));
    head.cubicTo(QPointF(6.5, 12), QPointF(9.5, 9.5), QPointF(12.8, 9.2));
    head.closeSubpath();
    return out.united(head).simplified();
}

} // namespace

void registerPetSymbols() {
    // A static local is initialised once, even with several threads, so later calls register
    // nothing.
    static const bool once = [] {
        symbols::registerSymbol(QStringLiteral("checkmark"), checkmark);
        symbols::registerSymbol(QStringLiteral("fork.knife"), forkKnife);
        symbols::registerSymbol(QStringLiteral("paintbrush.pointed.fill"), paintbrush);
        return true;
    }();
    (void)once;
}

} // namespace vm
