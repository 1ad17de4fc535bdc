#include "pet/plain_line.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <utility>

namespace vm {

PlainLine::PlainLine(QFont font, QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
    setFont(font);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    exposePaintedButtons(this);
}

void PlainLine::setText(const QString& text) {
    if (text_ == text)
        return;
    const QString before = std::exchange(text_, text);
    setAccessibleName(text);
    paintedTextChanged(this, 0, before);
    updateGeometry();
    update();
}

QSize PlainLine::sizeHint() const {
    const QFontMetricsF m(font());
    return {static_cast<int>(std::ceil(m.horizontalAdvance(text_))), static_cast<int>(std::ceil(m.height()))};
}

QSize PlainLine::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void PlainLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(color_);
    const QFontMetricsF m(font());
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m.elidedText(text_, Qt::ElideRight, width()));
}

} // namespace vm
