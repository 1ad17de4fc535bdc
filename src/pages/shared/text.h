#pragma once

// Drawing helpers of the page cards. Everything here draws with QPainter::drawText or sets
// Qt::PlainText, so a text typed on the partner's machine can never turn into markup.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QLabel;
class QPainter;
class QWidget;

namespace vm {

// The cards of a page: rounded rectangles of radius 16 with continuous corners.
inline constexpr double cardRadius = 16;
void fillCard(QPainter& painter, const QRectF& rect, const QColor& fill, double radius = cardRadius);

// One line of text: the font shrinks down to `minimumScale` of its size before the text is cut
// at the end. `tracking` is extra space between letters (points, negative tightens); `tabular`
// gives every digit the same advance, so running counts don't jiggle.
struct LineStyle {
    QFont font;
    QColor color = Qt::white;
    double minimumScale = 1;
    double tracking = 0;
    bool tabular = false;
};

// The height a line of `font` takes.
double lineHeight(const QFont& font);
// The line's width as drawn (after shrinking to fit `maxWidth`).
double lineWidth(const QString& text, const LineStyle& style, double maxWidth);
// Draws the line into `rect` (vertically centred on it, aligned left, right or centre by
// `align`); returns the width drawn.
double drawLine(QPainter& painter, const QRectF& rect, const QString& text, const LineStyle& style,
                Qt::Alignment align = Qt::AlignLeft);

// Wraps `text` into at most `maxLines` lines of `width`, the last one cut at its end when the
// text goes on; draws them from the top of `rect` with `extraLeading` between lines. Returns the
// height used. With draw false it only measures.
double drawLines(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font,
                 const QColor& color, int maxLines, double extraLeading = 0);

// A label that shows its text verbatim, never as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

} // namespace vm
