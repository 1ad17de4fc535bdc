/*
 * Gives a button the look of a card that reacts to being pressed. Press and release signals set a
 * spring's target, the ticker repaints while it moves, and each paint reads its current value to
 * scale the card around the content drawn by the subclass.
 */
#include "pages/shared/card_button.h"

#include "kit/focus_ring.h"

#include "kit/shapes.h"
#include "kit/tickers.h"

#include <QPainter>

namespace vm {

QPainterPath CardButtonStyle::hitShape(const QRectF& rect, double radius) {
    return continuousRoundedRect(rect, radius);
}

void CardButtonStyle::beginPaint(QPainter& painter, const QRectF& rect, double pressed) {
    const double s = scale(pressed);
    // Moving the centre to the origin and back keeps it fixed: a card 200 wide at full press is
    // drawn 194 wide, 3 in from each side. No state is saved here, so the scale still applies in
    // endPaint() and its overlay matches the card.
    painter.translate(rect.center());
    painter.scale(s, s);
    painter.translate(-rect.center());
}

void CardButtonStyle::endPaint(QPainter& painter, const QRectF& rect, double radius, double pressed) {
    const double amount = brightness(pressed);
    // Covers the card at rest and a spring that swings below zero after a release.
    if (amount <= 0)
        return;
    // Adding the same amount to every channel is what a brightness increase does.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(static_cast<float>(amount), static_cast<float>(amount),
                                      static_cast<float>(amount), static_cast<float>(amount)));
    painter.drawPath(continuousRoundedRect(rect, radius));
    painter.restore();
}

CardButton::CardButton(QWidget* parent, FrameTicker* ticker, double radius)
    : QAbstractButton(parent), ticker_(ticker ? *ticker : FrameTicker::shared()), radius_(radius) {
    setCursor(Qt::PointingHandCursor);
    makeKeyboardButton(this, radius);
    connect(this, &QAbstractButton::pressed, this, &CardButton::pressChanged);
    connect(this, &QAbstractButton::released, this, &CardButton::pressChanged);
}

CardButton::~CardButton() = default;

double CardButton::pressAmount() const {
    return press_.value(ticker_.now());
}

void CardButton::pressChanged() {
    press_.setTarget(isDown() ? 1 : 0, ticker_.now(), CardButtonStyle::spring);
    ticker_.run(this, [this](double now) {
        update();
        // Reports whether the spring is still moving at this frame's time.
        return press_.isAnimating(now);
    });
    update();
}

void CardButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    const double pressed = pressAmount();
    CardButtonStyle::beginPaint(p, r, pressed);
    paintCard(p, r);
    CardButtonStyle::endPaint(p, r, radius_, pressed);
}

// Tests the unscaled shape, so the clickable area does not shrink along with the pressed card, and
// a click in the cut-off corners does not count.
bool CardButton::hitButton(const QPoint& pos) const {
    return CardButtonStyle::hitShape(QRectF(rect()), radius_).contains(QPointF(pos));
}

} // namespace vm
