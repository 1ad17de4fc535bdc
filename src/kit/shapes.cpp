#include "kit/shapes.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vm {
namespace {

constexpr double degrees = std::numbers::pi / 180.0;

// One corner in a local frame: the corner point at the origin, the incoming edge along the
// negative x axis (y = 0) and the outgoing edge along positive y (x = 0). Emits the corner from
// (-p, 0) to (0, p) through `map`, which places the local frame on the rectangle.
template <class Map>
void addCorner(QPainterPath& path, double r, double smoothing, Map map) {
    if (r <= 0) {
        path.lineTo(map(QPointF(0, 0)));
        return;
    }
    const double xi = smoothing;
    const double p = (1 + xi) * r;
    const double arcAngle = 90.0 * (1 - xi);
    const double arcChord = std::sin(arcAngle / 2 * degrees) * r * std::sqrt(2.0);
    const double alpha = (90.0 - arcAngle) / 2;
    const double tangentRun = r * std::tan(alpha / 2 * degrees);
    const double beta = 45.0 * xi;
    const double c = tangentRun * std::cos(beta * degrees);
    const double d = c * std::tan(beta * degrees);
    const double b = (p - arcChord - c - d) / 3;
    const double a = 2 * b;

    // The ramp into the arc, from the straight edge.
    const QPointF start(-p, 0);
    path.lineTo(map(start));
    path.cubicTo(map(start + QPointF(a, 0)), map(start + QPointF(a + b, 0)), map(start + QPointF(a + b + c, d)));

    // The arc of the corner's circle (centre (-r, r)), from angle alpha past the top to
    // alpha + arcAngle, as one cubic (exact to well under a hundredth of the radius).
    const QPointF centre(-r, r);
    const double a0 = alpha * degrees, a1 = (alpha + arcAngle) * degrees;
    auto onCircle = [&](double angle) { return centre + QPointF(r * std::sin(angle), -r * std::cos(angle)); };
    auto tangent = [&](double angle) { return QPointF(std::cos(angle), std::sin(angle)); };
    const double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4) * r;
    const QPointF p0 = onCircle(a0), p3 = onCircle(a1);
    path.cubicTo(map(p0 + k * tangent(a0)), map(p3 - k * tangent(a1)), map(p3));

    // The ramp out of the arc onto the next edge.
    const QPointF end(0, p);
    path.cubicTo(map(end - QPointF(0, a + b)), map(end - QPointF(0, a)), map(end));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius, double smoothing) {
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double limit = std::min(rect.width(), rect.height()) / 2;
    double r = std::clamp(radius, 0.0, limit);
    double xi = std::clamp(smoothing, 0.0, 1.0);
    // The ramps need (1 + xi) r of each edge; give up smoothing before radius.
    if ((1 + xi) * r > limit)
        xi = r > 0 ? std::max(0.0, limit / r - 1) : 0;

    const double l = rect.left(), t = rect.top(), rt = rect.right(), bm = rect.bottom();
    const double p = (1 + xi) * r;
    path.moveTo(l + p, t);
    // Top right, bottom right, bottom left, top left: each local frame rotated a quarter turn.
    addCorner(path, r, xi, [&](QPointF q) { return QPointF(rt + q.x(), t + q.y()); });
    addCorner(path, r, xi, [&](QPointF q) { return QPointF(rt - q.y(), bm + q.x()); });
    addCorner(path, r, xi, [&](QPointF q) { return QPointF(l - q.x(), bm - q.y()); });
    addCorner(path, r, xi, [&](QPointF q) { return QPointF(l + q.y(), t - q.x()); });
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath continuousRoundedRectInset(const QRectF& rect, double radius, double inset, double smoothing) {
    return continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                                 smoothing);
}

QPainterPath capsuleInset(const QRectF& rect, double inset) {
    return capsule(rect.adjusted(inset, inset, -inset, -inset));
}

} // namespace vm
