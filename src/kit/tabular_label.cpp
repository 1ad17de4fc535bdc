/*
 * Measures and paints one line of text through the same pair of helpers, tabularWidth and
 * drawTabularText, so the width asked of a layout agrees with the width drawn.
 */
#include "kit/tabular_label.h"

#include "kit/fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vm {

TabularLabel::TabularLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
}

QSize TabularLabel::sizeHint() const {
    const QMarginsF m = contentsMargins();
    // Rounded up, so 41.2 asks for 42 pixels and the text is not cut.
    return QSize(static_cast<int>(std::ceil(tabularWidth(font(), text()) + m.left() + m.right())),
                 static_cast<int>(std::ceil(QFontMetricsF(font()).height() + m.top() + m.bottom())));
}

void TabularLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(palette().color(QPalette::WindowText));
    const QRectF box = QRectF(contentsRect());
    const QFontMetricsF m(font());
    const double w = tabularWidth(font(), text());
    double x = box.left();
    if (alignment() & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    else if (alignment() & Qt::AlignRight)
        x = box.right() - w;
    // The line is centred vertically whatever the alignment: box height 30, font height 20, ascent
    // 15 give 5 + 15 = 20.
    const double baseline = box.top() + (box.height() - m.height()) / 2 + m.ascent();
    drawTabularText(p, QPointF(x, baseline), font(), text());
}

} // namespace vm
