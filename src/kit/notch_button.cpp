/*
 * Paints and measures a small push button. The drawing lives in a style struct that needs only a
 * painter, and the widget passes it its label and its down and enabled state on each paint.
 * Measuring and drawing take the same font, so the width fits the text that is drawn.
 */
#include "kit/notch_button.h"

#include "kit/fonts.h"
#include "kit/shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vm {

QColor NotchButtonStyle::fill(bool pressed, const ControlColors& colors) const {
    if (prominent)
        return pressed ? colors.deepPink : colors.pink;
    return withOpacity(Qt::white, pressed ? 0.2 : 0.14);
}

QFont NotchButtonStyle::font() {
    return notchFont(12, QFont::Medium);
}

QSize NotchButtonStyle::sizeFor(const QString& label) {
    // Rounded up so the label keeps its 20 points of padding: an advance of 41.3 gives 61.3, hence
    // 62.
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(label) + 20)), 24};
}

void NotchButtonStyle::paint(QPainter& painter, const QRectF& rect, const QString& label, bool pressed,
                             bool enabled, const ControlColors& colors) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity: a disabled button in a view painted at 0.5 comes
    // out at 0.2.
    painter.setOpacity(painter.opacity() * opacity(enabled));
    painter.fillPath(continuousRoundedRect(rect, 6), fill(pressed, colors));
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}

NotchButton::NotchButton(const QString& label, bool prominent, const ControlColors& colors, QWidget* parent)
    : QAbstractButton(parent), style_{prominent}, colors_(colors) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NotchButton::setProminent(bool prominent) {
    style_.prominent = prominent;
    update();
}

QSize NotchButton::sizeHint() const {
    return NotchButtonStyle::sizeFor(text());
}

void NotchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    style_.paint(p, QRectF(rect()), text(), isDown(), isEnabled(), colors_);
}

} // namespace vm
