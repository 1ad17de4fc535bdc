/*
 * Draws a checkable button as a switch, while QAbstractButton handles the clicks and holds the
 * on/off state. Painting reads that state afresh, so a click and setChecked() look the same.
 */
#include "settings/notch_switch.h"

#include "kit/focus_ring.h"
#include "kit/painted_buttons.h"
#include "kit/shapes.h"

#include <QPainter>

namespace vm {

NotchSwitch::NotchSwitch(const QString& accessibleName, const ControlColors& colors, QWidget* parent)
    : QAbstractButton(parent), colors_(colors) {
    setCheckable(true);
    exposeClickedCheck(this);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    makeKeyboardButton(this, trackHeight / 2);
}

QSize NotchSwitch::sizeHint() const {
    return QSize(static_cast<int>(trackWidth), static_cast<int>(trackHeight));
}

void NotchSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred, so a layout that gives more room than the size hint doesn't stretch the track.
    const QRectF track(QPointF((width() - trackWidth) / 2, (height() - trackHeight) / 2),
                       QSizeF(trackWidth, trackHeight));
    const QColor off = withOpacity(Qt::white, 0.18);
    QColor fill = isChecked() ? colors_.pink : off;
    if (isDown())
        fill = isChecked() ? colors_.deepPink : withOpacity(Qt::white, 0.24);
    // Set before the first drawing call, so track, shadow and knob fade together.
    if (!isEnabled())
        p.setOpacity(0.4);
    p.fillPath(capsule(track), fill);
    const double inset = 2;
    const double knob = trackHeight - 2 * inset;
    // The knob is 18 - 4 = 14 wide: in a 32 wide widget it starts at 2 when off and at 16 when on.
    const double x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(knobRect.translated(0, 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);
}

} // namespace vm
