/*
 * Builds the app's symbols as vector outlines and paints them at whatever size, weight and colour
 * is asked for. A registry maps each name to a builder that composes its picture in a 24-unit
 * square from a stroke width. The function path looks in the cache first, then runs the builder,
 * scales the result, centres it on the origin and stores it. On top of that, draw fills the
 * outline around a given point, and the icon engine calls draw whenever a control needs the symbol
 * as a QIcon.
 */
#include "kit/symbols.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <functional>
#include <numbers>

namespace vm::symbols {
namespace {

// Builds a symbol's outline in the 24-unit square, given the stroke width of its weight.
using Builder = std::function<QPainterPath(double stroke)>;

// The builders' coordinates are written for this square, with y growing downward and the middle at
// (12, 12).
constexpr double grid = 24.0;
constexpr double pi = std::numbers::pi;

// Turns a line into the area it covers, half the width on either side, because symbols are painted
// by filling alone. Simplifying merges the places where the stroke overlaps itself, so they don't
// show up as holes or inner edges.
QPainterPath stroked(const QPainterPath& centreLine, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(cap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(centreLine).simplified();
}

QPainterPath circle(QPointF c, double r) {
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

// Built around the origin and moved afterwards, so the rotation (in degrees) turns the ellipse
// about its own centre. QTransform applies the last call first: rotate, then translate.
QPainterPath ellipse(QPointF c, double rx, double ry, double rotation = 0) {
    QPainterPath p;
    p.addEllipse(QPointF(0, 0), rx, ry);
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(rotation);
    return t.map(p);
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    p.closeSubpath();
    return p;
}

// --- the pictures ---

QPainterPath heartShape() {
    // Runs from the bottom tip up the left side, through the dip at (12, 6.4) and down the right.
    // The right half mirrors the left as 24 - x (2.2 and 21.8, 7.3 and 16.7), so a change on one
    // side needs its twin.
    QPainterPath p;
    p.moveTo(12, 20.6);
    p.cubicTo(7.6, 17.7, 2.2, 13.6, 2.2, 8.6);
    p.cubicTo(2.2, 5.4, 4.6, 3.4, 7.3, 3.4);
    p.cubicTo(9.3, 3.4, 11.0, 4.6, 12, 6.4);
    p.cubicTo(13.0, 4.6, 14.7, 3.4, 16.7, 3.4);
    p.cubicTo(19.4, 3.4, 21.8, 5.4, 21.8, 8.6);
    p.cubicTo(21.8, 13.6, 16.4, 17.7, 12, 20.6);
    p.closeSubpath();
    return p;
}

// A disc with a second disc, shifted to the upper right, cut out of it. The stroke width goes
// unused, so the moon looks the same at every weight; the parameter is there to fit Builder.
QPainterPath moonFill(double) {
    return circle({12, 12.5}, 8.6).subtracted(circle({16.8, 8.2}, 7.4));
}

QPainterPath gearBody() {
    // Eight teeth, slightly tapered, on a round body.
    QPainterPath body = circle({12, 12}, 7.6);
    for (int i = 0; i < 8; ++i) {
        const double a = i * pi / 4;
        // Polar coordinates around the gear's centre, with da as an offset from the middle of the
        // tooth.
        auto at = [&](double r, double da) {
            return QPointF(12 + r * std::cos(a + da), 12 + r * std::sin(a + da));
        };
        // A tooth starts at radius 7.0, inside the body's 7.6, so no gap can open between them.
        // The half angle shrinks from 0.26 to 0.16 while the radius grows to 10.4, which narrows
        // the tooth from about 3.6 to 3.3 units.
        body = body.united(polygon({at(7.0, -0.26), at(10.4, -0.16), at(10.4, 0.16), at(7.0, 0.26)}));
    }
    return body.simplified();
}

QPainterPath gearFill(double) {
    return gearBody().subtracted(circle({12, 12}, 3.3));
}

QPainterPath gearOutline(double w) {
    const QPainterPath body = gearBody();
    // The outer edge drawn as a line of the weight's width, inside the tooth outline, and the hub.
    return stroked(body, w).intersected(body).united(stroked(circle({12, 12}, 3.2), w));
}

QPainterPath houseOutline(double w) {
    QPainterPath roof;
    roof.moveTo(2.8, 11.6);
    roof.lineTo(12, 3.6);
    roof.lineTo(21.2, 11.6);
    // The walls begin at y 9.6, just below the roof line, which passes x 5.6 at about y 9.2, so
    // the strokes run into each other.
    QPainterPath walls;
    walls.moveTo(5.6, 9.6);
    walls.lineTo(5.6, 20.4);
    walls.lineTo(18.4, 20.4);
    walls.lineTo(18.4, 9.6);
    QPainterPath door;
    door.moveTo(10.0, 20.4);
    door.lineTo(10.0, 15.0);
    door.lineTo(14.0, 15.0);
    door.lineTo(14.0, 20.4);
    return stroked(roof, w).united(stroked(walls, w)).united(stroked(door, w));
}

QPainterPath houseFill(double w) {
    QPainterPath roof;
    roof.moveTo(2.8, 11.6);
    roof.lineTo(12, 3.6);
    roof.lineTo(21.2, 11.6);
    QPainterPath body = polygon({{5.6, 10.2}, {12, 4.6}, {18.4, 10.2}, {18.4, 20.6}, {5.6, 20.6}});
    QPainterPath door;
    // The door reaches y 21.1, past the floor at 20.6, so the cut is open at the bottom and leaves
    // no sliver there.
    door.addRoundedRect(QRectF(10.0, 14.6, 4.0, 6.5), 0.8, 0.8);
    return body.united(stroked(roof, w)).subtracted(door);
}

// A figure eight lying on its side, traced as 96 short lines. At t = 0 the point is a to the right
// of the centre; at a quarter and at three quarters of the way it passes through the centre. The
// last step returns to the first point, which is why the loop includes i == steps.
QPainterPath lemniscate(QPointF c, double a) {
    QPainterPath p;
    constexpr int steps = 96;
    for (int i = 0; i <= steps; ++i) {
        const double t = 2 * pi * i / steps;
        const double s = std::sin(t), d = 1 + s * s;
        const QPointF q(c.x() + a * std::cos(t) / d, c.y() + a * s * std::cos(t) / d);
        i == 0 ? p.moveTo(q) : p.lineTo(q);
    }
    return p;
}

QPainterPath infinityCircle(double w) {
    return stroked(circle({12, 12}, 9.6), w).united(stroked(lemniscate({12, 12}, 6.4), w));
}

// The loop is cut out of the disc, so the background shows through it. The radius matches the
// outlined version: 9.6 plus half a regular stroke of about 1.43 is 10.3, close to 10.4.
QPainterPath infinityCircleFill(double w) {
    return circle({12, 12}, 10.4).subtracted(stroked(lemniscate({12, 12}, 6.0), w * 1.1));
}

QPainterPath bubbleShape() {
    QPainterPath body;
    body.addRoundedRect(QRectF(2.6, 3.8, 18.8, 13.6), 6.4, 6.4);
    // The tail's two upper ends, at y 15.0 and 16.8, lie inside the body, whose lower edge is at
    // 17.4, so the union has no seam.
    QPainterPath tail;
    tail.moveTo(6.0, 15.0);
    tail.cubicTo(6.2, 17.4, 5.4, 19.2, 3.6, 20.6);
    tail.cubicTo(6.6, 20.6, 9.2, 19.2, 10.8, 16.8);
    tail.closeSubpath();
    return body.united(tail).simplified();
}

// The stroke is centred on the edge, and the intersection keeps its inner half plus a thin rim
// outside. With w = 2 that is 1 unit inside and 0.2 outside, a visible line of 1.2, so the outline
// hardly grows beyond the filled bubble.
QPainterPath bubbleOutline(double w) {
    const QPainterPath shape = bubbleShape();
    return stroked(shape, w).intersected(shape.united(stroked(shape, w * 0.2)));
}

// Shared by both faces: the outlined one adds these shapes to its ring, the filled one cuts them
// out of its disc.
QPainterPath faceFeatures(double w) {
    QPainterPath smile;
    smile.moveTo(7.6, 13.6);
    smile.quadTo(12, 19.0, 16.4, 13.6);
    return ellipse({8.9, 9.6}, 1.35, 1.9).united(ellipse({15.1, 9.6}, 1.35, 1.9)).united(stroked(smile, w));
}

QPainterPath faceOutline(double w) {
    return stroked(circle({12, 12}, 9.6), w).united(faceFeatures(w));
}

QPainterPath faceFill(double w) {
    return circle({12, 12}, 10.4).subtracted(faceFeatures(w));
}

// The two outer circles and the rectangle all end at y 20 (16.4 + 3.6, 17.0 + 3.0, 15.0 + 5.0),
// which gives the cloud its flat base. The rectangle spans the outer circles' centres, x 10.6 to
// 19.2, and fills the space under the middle one.
QPainterPath cloudShape() {
    QPainterPath cloud = circle({10.6, 16.4}, 3.6)
                             .united(circle({15.2, 13.4}, 5.0))
                             .united(circle({19.2, 17.0}, 3.0));
    QPainterPath base;
    base.addRect(QRectF(10.6, 15.0, 8.6, 5.0));
    return cloud.united(base).simplified();
}

QPainterPath sunShape(double w, bool filled) {
    const QPointF c(7.6, 8.4);
    QPainterPath sun = filled ? circle(c, 3.3) : stroked(circle(c, 3.0), w);
    for (int i = 0; i < 8; ++i) {
        const double a = i * pi / 4;
        QPainterPath ray;
        ray.moveTo(c + QPointF(5.0 * std::cos(a), 5.0 * std::sin(a)));
        ray.lineTo(c + QPointF(6.7 * std::cos(a), 6.7 * std::sin(a)));
        sun = sun.united(stroked(ray, w));
    }
    return sun;
}

// The gap stroke reaches 1.2 w beyond the cloud's edge. The outlined cloud itself extends 0.1 w
// outward, so 1.1 w stays clear between it and the sun. The sun has to be cut before the union, or
// the gap would eat into the cloud.
QPainterPath cloudSun(double w, bool filled) {
    const QPainterPath cloud = cloudShape();
    // A gap around the cloud keeps the sun behind it.
    const QPainterPath gap = cloud.united(stroked(cloud, w * 2.4));
    const QPainterPath sun = sunShape(w, filled).subtracted(gap);
    const QPainterPath front = filled ? cloud : stroked(cloud, w).intersected(cloud.united(stroked(cloud, w * 0.2)));
    return front.united(sun);
}

// Hills and a sun, added as ink inside the outlined frame and cut out as holes in the filled one.
QPainterPath photoScene() {
    return polygon({{5.4, 17.4}, {10.0, 11.4}, {13.4, 15.2}, {15.6, 12.8}, {18.8, 17.4}})
        .united(circle({15.8, 8.6}, 1.7));
}

QPainterPath photoOutline(double w) {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(2.8, 4.4, 18.4, 15.2), 3.2, 3.2);
    return stroked(frame, w).united(photoScene());
}

QPainterPath photoFill(double) {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(2.0, 3.6, 20.0, 16.8), 3.6, 3.6);
    return frame.subtracted(photoScene());
}

QPainterPath pawShapes() {
    QPainterPath pad;
    pad.moveTo(12, 12.6);
    pad.cubicTo(15.4, 12.6, 18.6, 16.4, 18.2, 18.8);
    pad.cubicTo(17.9, 20.8, 15.4, 21.0, 12, 20.0);
    pad.cubicTo(8.6, 21.0, 6.1, 20.8, 5.8, 18.8);
    pad.cubicTo(5.4, 16.4, 8.6, 12.6, 12, 12.6);
    pad.closeSubpath();
    // The toes mirror each other about x 12 (5.0 and 19.0, 9.2 and 14.8) and lean outward by
    // opposite angles.
    return pad.united(ellipse({5.0, 10.6}, 2.0, 2.6, -22))
        .united(ellipse({9.2, 6.0}, 2.2, 2.9, -8))
        .united(ellipse({14.8, 6.0}, 2.2, 2.9, 8))
        .united(ellipse({19.0, 10.6}, 2.0, 2.6, 22));
}

// Trimmed like the bubble's outline, with a thinner stroke because the toes are small. At the
// heaviest w of 2.6 the line reaches 1.17 into a toe whose half width is 2.0, so its middle stays
// open.
QPainterPath pawOutline(double w) {
    const QPainterPath paw = pawShapes();
    return stroked(paw, w * 0.9).intersected(paw.united(stroked(paw, w * 0.2)));
}

// --- the pet home's pictures ---

QPainterPath checkmark(double w) {
    QPainterPath line(QPointF(5, 12.5));
    line.lineTo(10, 17.5);
    line.lineTo(19, 6.5);
    return stroked(line, w * 1.4);
}

QPainterPath forkKnife(double w) {
    QPainterPath fork;
    for (double x : {5.0, 8.0, 11.0}) {
        fork.moveTo(x, 3);
        fork.lineTo(x, 8.5);
    }
    // The outer tines end where this curve starts and stops, and its lowest point, (8, 11.5), is
    // where the stem begins. Each moveTo opens a new subpath, so one stroke call covers the whole
    // fork.
    fork.moveTo(5, 8.5);
    fork.quadTo(5, 11.5, 8, 11.5);
    fork.quadTo(11, 11.5, 11, 8.5);
    fork.moveTo(8, 11.5);
    fork.lineTo(8, 21);
    QPainterPath out = stroked(fork, w);
    QPainterPath blade(QPointF(17.5, 2.5));
    blade.cubicTo(QPointF(21, 5), QPointF(21, 11), QPointF(19, 13));
    blade.lineTo(16, 13);
    blade.closeSubpath();
    out = out.united(blade);
    // Starts at y 12, inside the blade that ends at 13, so the two join without a gap.
    QPainterPath handle(QPointF(17.5, 12));
    handle.lineTo(17.5, 21);
    return out.united(stroked(handle, w * 1.3)).simplified();
}

QPainterPath paintbrush(double w) {
    // The handle's lower end lies inside the bristles' shape, so the union joins them.
    QPainterPath handle(QPointF(20.5, 3.5));
    handle.lineTo(12.5, 11.5);
    QPainterPath out = stroked(handle, w * 1.6);
    // The bristles: a drop that ends in a point at the lower left.
    QPainterPath head(QPointF(14.5, 11));
    head.cubicTo(QPointF(15.5, 14), QPointF(12.5, 17), QPointF(3.5, 20.5));
    head.cubicTo(QPointF(6.5, 12), QPointF(9.5, 9.5), QPointF(12.8, 9.2));
    head.closeSubpath();
    return out.united(head).simplified();
}

// --- the onboarding's pictures ---

// "icloud" keeps its name; here it is the account step's picture of Velmarin's own cloud.
QPainterPath cloudOutline(double w) {
    QPainterPath p;
    p.moveTo(7, 18.5);
    p.cubicTo(4.2, 18.5, 2.5, 16.6, 2.5, 14.3);
    p.cubicTo(2.5, 12, 4.3, 10.3, 6.4, 10.2);
    p.cubicTo(7.1, 7.2, 9.6, 5.2, 12.6, 5.2);
    p.cubicTo(16.1, 5.2, 18.7, 7.8, 18.9, 11);
    p.cubicTo(20.6, 11.4, 21.6, 12.9, 21.6, 14.6);
    p.cubicTo(21.6, 16.8, 19.9, 18.5, 17.7, 18.5);
    // Closing the path draws the flat base, from (17.7, 18.5) back to (7, 18.5).
    p.closeSubpath();
    return stroked(p, w);
}

QPainterPath personOutline(double w) {
    QPainterPath head;
    head.addEllipse(QPointF(12, 8), 3.9, 3.9);
    QPainterPath body;
    body.moveTo(4.5, 20.5);
    body.cubicTo(4.5, 16.2, 7.8, 13.9, 12, 13.9);
    body.cubicTo(16.2, 13.9, 19.5, 16.2, 19.5, 20.5);
    body.closeSubpath();
    return stroked(head, w).united(stroked(body, w));
}

QPainterPath bellFill(double) {
    QPainterPath bell;
    bell.moveTo(12, 3);
    bell.cubicTo(8.2, 3, 6, 5.9, 6, 9.5);
    bell.lineTo(6, 13.6);
    bell.lineTo(3.8, 16.8);
    bell.lineTo(20.2, 16.8);
    bell.lineTo(18, 13.6);
    bell.lineTo(18, 9.5);
    bell.cubicTo(18, 5.9, 15.8, 3, 12, 3);
    bell.closeSubpath();
    QPainterPath clapper;
    clapper.addEllipse(QPointF(12, 18.6), 2.4, 2.4);
    QPainterPath badge;
    badge.addEllipse(QPointF(18.2, 5.6), 3.6, 3.6);
    QPainterPath ring;
    ring.addEllipse(QPointF(18.2, 5.6), 5.0, 5.0);
    // The order matters: the ring of radius 5.0 is cut out of the bell first and the badge of
    // radius 3.6 added afterwards, leaving a gap of 1.4 around it. Adding the badge before the cut
    // would remove it.
    return bell.united(clapper).subtracted(ring).united(badge);
}

QPainterPath envelopeOutline(double w) {
    QPainterPath box;
    box.addRoundedRect(QRectF(2.8, 5.2, 18.4, 13.6), 2.2, 2.2);
    QPainterPath flap;
    flap.moveTo(3.6, 6.4);
    flap.lineTo(12, 13);
    flap.lineTo(20.4, 6.4);
    return stroked(box, w).united(stroked(flap, w));
}

QPainterPath calendarOutline(double w) {
    QPainterPath box;
    box.addRoundedRect(QRectF(3, 4.8, 18, 15.6), 2.6, 2.6);
    QPainterPath bar;
    bar.moveTo(3.5, 9.4);
    bar.lineTo(20.5, 9.4);
    QPainterPath rings;
    rings.moveTo(8, 3);
    rings.lineTo(8, 6.4);
    rings.moveTo(16, 3);
    rings.lineTo(16, 6.4);
    QPainterPath dots;
    // Three columns at x 8, 12 and 16 and two rows at y 13.2 and 16.8. The dots are filled, not
    // stroked, so their size doesn't follow the weight.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            dots.addEllipse(QPointF(8 + 4 * c, 13.2 + 3.6 * r), 0.95, 0.95);
    return stroked(box, w).united(stroked(bar, w)).united(stroked(rings, w)).united(dots);
}

QPainterPath laptopOutline(double w) {
    QPainterPath screen;
    screen.addRoundedRect(QRectF(4.6, 5, 14.8, 10.6), 1.6, 1.6);
    QPainterPath base;
    base.moveTo(1.8, 18.6);
    base.lineTo(22.2, 18.6);
    return stroked(screen, w).united(stroked(base, w * 1.2));
}

// The shackle's legs end at y 11, below the body's top edge at 10.4, which hides their round ends.
// Its width is fixed at 2.4, so the lock ignores the weight.
QPainterPath lockFill(double) {
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 10.4, 14, 10.6), 2.4, 2.4);
    QPainterPath shackle;
    shackle.moveTo(8.2, 11);
    shackle.lineTo(8.2, 7.6);
    shackle.cubicTo(8.2, 5.2, 9.9, 3.4, 12, 3.4);
    shackle.cubicTo(14.1, 3.4, 15.8, 5.2, 15.8, 7.6);
    shackle.lineTo(15.8, 11);
    return body.united(stroked(shackle, 2.4));
}

// --- the pages' mode controls ---

QPainterPath strokedLines(std::initializer_list<std::initializer_list<QPointF>> lines, double width) {
    // Each inner list becomes an open line of its own. Stroking them in one call lets lines that
    // share a point merge there.
    QPainterPath centre;
    for (const auto& line : lines) {
        QPolygonF polygon{QList<QPointF>(line)};
        centre.addPolygon(polygon);
    }
    return stroked(centre, width);
}

// The Emoji page's modes: a chevron pointing down (out of the notch) and two arrows pointing to
// opposite corners (full screen).
QPainterPath chevronDown(double w) {
    return strokedLines({{{5, 9}, {12, 16}, {19, 9}}}, w * 1.2);
}

// A calendar's month arrows: the same chevron on its side.
QPainterPath chevronLeft(double w) {
    return strokedLines({{{15, 5}, {8, 12}, {15, 19}}}, w * 1.2);
}

// The mirror image of chevronLeft, x becoming 24 - x, so the pair looks balanced side by side.
QPainterPath chevronRight(double w) {
    return strokedLines({{{9, 5}, {16, 12}, {9, 19}}}, w * 1.2);
}

QPainterPath arrowsToCorners(double w) {
    // The first two lines are a shaft and its head, meeting at (4.5, 4.5). The other two are the
    // same arrow turned half way round the centre, (x, y) becoming (24 - x, 24 - y). The shafts
    // stop at 10.5 and 13.5, which keeps the arrows apart.
    return strokedLines({{{10.5, 10.5}, {4.5, 4.5}},
                         {{4.5, 10}, {4.5, 4.5}, {10, 4.5}},
                         {{13.5, 13.5}, {19.5, 19.5}},
                         {{14, 19.5}, {19.5, 19.5}, {19.5, 14}}},
                        w);
}

// The Whispers page's scroll modes: a loop of two arrows (three passes) and an open envelope
// (until the partner opens the notch).
QPainterPath repeatArrows(double w) {
    QPainterPath line;
    line.moveTo(4, 11);
    line.lineTo(4, 9);
    line.quadTo(4, 6, 7, 6);
    line.lineTo(19, 6);
    line.moveTo(16, 3);
    line.lineTo(19, 6);
    line.lineTo(16, 9);
    // The lower arrow is the upper one turned half way round the centre: (4, 11) becomes (20, 13)
    // and (19, 6) becomes (5, 18). Changes to one have to be carried over to the other.
    line.moveTo(20, 13);
    line.lineTo(20, 15);
    line.quadTo(20, 18, 17, 18);
    line.lineTo(5, 18);
    line.moveTo(8, 15);
    line.lineTo(5, 18);
    line.lineTo(8, 21);
    return stroked(line, w);
}

QPainterPath envelopeOpen(double w) {
    QPainterPath line;
    line.moveTo(3, 10);
    line.lineTo(12, 3.5);
    line.lineTo(21, 10);
    line.lineTo(21, 20);
    line.lineTo(3, 20);
    line.closeSubpath();
    // The front fold is a second, open line from the same side corners as the closed outline
    // above.
    line.moveTo(3, 10);
    line.lineTo(12, 15.5);
    line.lineTo(21, 10);
    return stroked(line, w);
}

// Every picture the app draws by name, the toolkit's, the pages', the pet's and the onboarding's.
const QHash<QString, Builder>& registry() {
    // Built on the first call and constant afterwards. Lambdas wrap the shapes whose functions
    // don't match Builder, because they take no stroke width or need an extra flag. A new picture
    // needs an entry here before has, names and path know it.
    static const QHash<QString, Builder> r{
        {QStringLiteral("heart.fill"), [](double) { return heartShape(); }},
        {QStringLiteral("heart"), [](double w) { return stroked(heartShape(), w); }},
        {QStringLiteral("moon.fill"), moonFill},
        {QStringLiteral("gearshape"), gearOutline},
        {QStringLiteral("gearshape.fill"), gearFill},
        {QStringLiteral("house"), houseOutline},
        {QStringLiteral("house.fill"), houseFill},
        {QStringLiteral("infinity.circle"), infinityCircle},
        {QStringLiteral("infinity.circle.fill"), infinityCircleFill},
        {QStringLiteral("bubble.left"), bubbleOutline},
        {QStringLiteral("bubble.left.fill"), [](double) { return bubbleShape(); }},
        {QStringLiteral("face.smiling"), faceOutline},
        {QStringLiteral("face.smiling.fill"), faceFill},
        {QStringLiteral("cloud.sun"), [](double w) { return cloudSun(w, false); }},
        {QStringLiteral("cloud.sun.fill"), [](double w) { return cloudSun(w, true); }},
        {QStringLiteral("photo"), photoOutline},
        {QStringLiteral("photo.fill"), photoFill},
        {QStringLiteral("pawprint"), pawOutline},
        {QStringLiteral("pawprint.fill"), [](double) { return pawShapes(); }},
        {QStringLiteral("checkmark"), checkmark},
        {QStringLiteral("fork.knife"), forkKnife},
        {QStringLiteral("paintbrush.pointed.fill"), paintbrush},
        {QStringLiteral("icloud"), cloudOutline},
        {QStringLiteral("person"), personOutline},
        {QStringLiteral("bell.badge.fill"), bellFill},
        {QStringLiteral("envelope"), envelopeOutline},
        {QStringLiteral("calendar"), calendarOutline},
        {QStringLiteral("laptopcomputer"), laptopOutline},
        {QStringLiteral("lock.fill"), lockFill},
        {QStringLiteral("chevron.down"), chevronDown},
        {QStringLiteral("chevron.left"), chevronLeft},
        {QStringLiteral("chevron.right"), chevronRight},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), arrowsToCorners},
        {QStringLiteral("repeat"), repeatArrows},
        {QStringLiteral("envelope.open"), envelopeOpen},
    };
    return r;
}

// Weights of 300 and below give 1.2 and weights of 900 and above give 2.6. In between, 400 gives
// about 1.43 and 700 about 2.13.
double strokeFor(QFont::Weight weight) {
    // Line width in grid units, from light to heavy.
    return 1.2 + 1.4 * std::clamp((static_cast<double>(weight) - 300.0) / 600.0, 0.0, 1.0);
}

// Holds everything the finished outline depends on. Colour is missing because it is applied when
// the outline is filled. Sizes are compared exactly, so the slightest difference in points makes a
// separate entry.
struct CacheKey {
    QString name;
    double points;
    int weight;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
};
// Has to cover the same fields as the comparison, so that equal keys get equal hashes.
size_t qHash(const CacheKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.name, k.points, k.weight);
}
// One table shared by all callers and used without a lock, so path, draw and the painting of icons
// belong on one thread.
QHash<CacheKey, QPainterPath>& cache() {
    static QHash<CacheKey, QPainterPath> c;
    return c;
}

} // namespace

bool has(const QString& name) {
    return registry().contains(name);
}

QStringList names() {
    QStringList out = registry().keys();
    // QHash returns its keys in no fixed order; sorting makes the list the same on every run.
    out.sort();
    return out;
}

// The side of the symbol's square, 1.2 times the point size. Layouts can reserve this much room,
// since path scales the 24-unit square to exactly this side.
QSizeF size(double points) {
    return {points * 1.2, points * 1.2};
}

// The outline comes back centred on the origin, ready to be moved into place. An unknown name
// gives an empty path, which isn't cached.
QPainterPath path(const QString& name, double points, QFont::Weight weight) {
    const CacheKey key{name, points, static_cast<int>(weight)};
    if (auto it = cache().constFind(key); it != cache().constEnd())
        return *it;
    const auto builder = registry().constFind(name);
    if (builder == registry().constEnd())
        return {};
    // Each builder's own fill rule stands: holes cut by path subtraction need it.
    QPainterPath p = (*builder)(strokeFor(weight));
    const double scale = size(points).height() / grid;
    // The translation is written last but applies first, so it is in grid units. At 10 points the
    // side is 12 and the scale 0.5: the corner (24, 24) moves to (12, 12) and then shrinks to (6,
    // 6).
    QTransform t;
    t.scale(scale, scale);
    t.translate(-grid / 2, -grid / 2);
    p = t.map(p);
    // Sizes that change continuously would add entries without end, so a table of more than 512 is
    // emptied whole. Outlines already handed out are values of their own and stay valid.
    if (cache().size() > 512)
        cache().clear();
    cache().insert(key, p);
    return p;
}

void draw(QPainter& painter, const QString& name, const QPointF& centre, double points, const QColor& color,
          QFont::Weight weight) {
    const QPainterPath p = path(name, points, weight);
    if (p.isEmpty())
        return;
    // The hint and the translation are undone by the restore, so the caller's painter comes back
    // as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    painter.fillPath(p, color);
    painter.restore();
}

namespace {

// Paints the symbol anew from its outline for each size requested, so an icon stays sharp where a
// stored bitmap would have to be stretched.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, double points, QColor color, QFont::Weight weight)
        : name_(std::move(name)), points_(points), color_(std::move(color)), weight_(weight) {}

    // Dividing by 1.2 reverses size(): in a rectangle of 18 by 24, a 20 point symbol is reduced to
    // 18 / 1.2 = 15 points, whose square is 18 wide. A larger rectangle doesn't enlarge it.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Fitted to the rectangle the control offers, at the size it was made for or smaller.
        const double points = std::min(points_, std::min(rect.width(), rect.height()) / 1.2);
        QColor color = color_;
        // Scales the alpha the colour already has, so a translucent colour stays in proportion
        // when disabled.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35f);
        draw(*painter, name_, QRectF(rect).center(), points, color, weight_);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Takes the size as independent of the device: 16 by 16 at scale 2 makes a pixmap of 32 by 32
    // pixels. With the ratio set before the painter opens, painting still uses coordinates from 0
    // to 16.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined until filled, and the symbol covers just part of
        // it.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(name_, points_, color_, weight_); }
    QString key() const override { return QStringLiteral("velmarin-symbol"); }

private:
    QString name_;
    double points_;
    QColor color_;
    QFont::Weight weight_;
};

} // namespace

// The QIcon takes ownership of the engine. The name isn't checked here; an unknown one gives an
// icon that paints nothing.
QIcon icon(const QString& name, double points, const QColor& color, QFont::Weight weight) {
    return QIcon(new SymbolIconEngine(name, points, color, weight));
}

} // namespace vm::symbols
