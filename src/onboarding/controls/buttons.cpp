/*
 * Sizes and paints the onboarding buttons. The two custom ones measure their label in sizeHint()
 * with the font that paintEvent() draws it in, and read the enabled, pressed and hover state
 * afresh at each paint. The push button is a plain QPushButton with its font, height and focus
 * behaviour adjusted.
 */
#include "onboarding/controls/buttons.h"

#include "kit/fonts.h"
#include "kit/shapes.h"
#include "onboarding/controls/onboarding_look.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace vm {

PinkButton::PinkButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab can reach the button, but a click does not take the focus from a text field.
    setFocusPolicy(Qt::TabFocus);
}

QFont PinkButton::labelFont() {
    return notchFont(13, QFont::Medium);
}

QSize PinkButton::sizeHint() const {
    return {static_cast<int>(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text()) + 28)), 28};
}

void PinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter's opacity multiplies the fill's alpha, so disabling fades label and fill
    // together, while pressing thins only the fill.
    p.setOpacity(opacity(isEnabled()));
    QColor fill = onboardingPink();
    fill.setAlphaF(static_cast<float>(fillOpacity(isDown())));
    p.fillPath(continuousRoundedRect(QRectF(rect()), 6), fill);
    p.setFont(labelFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

LinkButton::LinkButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setFont(notchFont(13));
}

QSize LinkButton::sizeHint() const {
    const QFontMetricsF fm(font());
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(text()) + 4)), static_cast<int>(std::ceil(fm.height() + 4))};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont f = font();
    // Underlined on a copy, so hovering leaves the widget's own font and its size hint alone.
    f.setUnderline(hovered_ && isEnabled());
    p.setFont(f);
    QColor c = palette().color(QPalette::Link);
    // Disabled is tested first and so wins over pressed.
    if (!isEnabled())
        c.setAlphaF(0.4f);
    else if (isDown())
        c = c.darker(130);
    p.setPen(c);
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

void LinkButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void LinkButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

QAbstractButton* makePushButton(const QString& label, bool large, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setFont(notchFont(13));
    // In a dialog, an auto-default button would answer Return while it has the focus.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(large ? 28 : 22);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

} // namespace vm
