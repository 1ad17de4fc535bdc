/*
 * Turns what the notch shows into a size, corner radii, a spring and an outline, keeping no state
 * between calls.
 */
#include "notch/notch_layout.h"

namespace vm {

double NotchLayout::wingWidth(bool moodWithWord) { return moodWithWord ? 104 : 60; }

QSizeF NotchLayout::notchSize(const NotchGeometry& geometry, bool open, bool moodWithWord, bool banner) {
    if (open)
        return {openWidth, openHeight};
    // Two wings and the room beside them: 2 × 104 or 2 × 60.
    const double allowance = 2 * wingWidth(moodWithWord);
    // With the mood's word and a banner, this is the cut-out's width plus 208 + 12, and the closed
    // height plus 22.
    return {geometry.notchSize.width() + allowance + sideAllowance,
            geometry.closedHeight + (banner ? bannerExtra : 0)};
}

NotchLayout::Radii NotchLayout::radii(bool open, bool banner) {
    if (open)
        return {14, 24};
    return {6, banner ? 16.0 : 12.0};
}

std::optional<Spring> NotchLayout::springFor(const Change& change) {
    if (change.openChanged)
        return change.open ? openSpring : closeSpring;
    if (change.bannerChanged)
        return change.banner ? openSpring : closeSpring;
    // The change carries no direction for the wing, so widening and narrowing share one spring.
    if (change.wingChanged)
        return closeSpring;
    return std::nullopt;
}

// The radii aren't clamped: a rectangle narrower than 2 × (top + bottom), 76 for the open notch,
// makes the bottom edge run backwards.
QPainterPath NotchLayout::shape(const QRectF& r, Radii radii) {
    const double t = radii.top, b = radii.bottom;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.quadTo(QPointF(r.left() + t, r.top()), QPointF(r.left() + t, r.top() + t));
    path.lineTo(r.left() + t, r.bottom() - b);
    path.quadTo(QPointF(r.left() + t, r.bottom()), QPointF(r.left() + t + b, r.bottom()));
    path.lineTo(r.right() - t - b, r.bottom());
    path.quadTo(QPointF(r.right() - t, r.bottom()), QPointF(r.right() - t, r.bottom() - b));
    path.lineTo(r.right() - t, r.top() + t);
    path.quadTo(QPointF(r.right() - t, r.top()), QPointF(r.right(), r.top()));
    // Closing draws the straight top edge back to the start.
    path.closeSubpath();
    return path;
}

} // namespace vm
