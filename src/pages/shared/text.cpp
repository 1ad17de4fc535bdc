/*
 * Measures and paints text and card backgrounds. A single line goes through fitted(), which
 * settles both the font and the possibly cut text, so lineWidth() and drawLine() reach the same
 * width. Wrapped text uses a QTextLayout only to find the line breaks; the pieces are then painted
 * one by one.
 */
#include "pages/shared/text.h"

#include "kit/fonts.h"
#include "kit/shapes.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vm {

void fillCard(QPainter& painter, const QRectF& rect, const QColor& fill, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(continuousRoundedRect(rect, radius));
    painter.restore();
}

double lineHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

namespace {

QFont tracked(QFont font, double tracking) {
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

double advance(const QString& text, const QFont& font, bool tabular) {
    return tabular ? tabularWidth(font, text) : QFontMetricsF(font).horizontalAdvance(text);
}

// The font (shrunk as far as allowed) and text (cut when even that is too wide) for a width.
std::pair<QFont, QString> fitted(const QString& text, const LineStyle& style, double maxWidth) {
    QFont font = tracked(style.font, style.tracking);
    if (!style.tabular) {
        const FittedText fit = fitText(text, font, maxWidth, style.minimumScale);
        return {fit.font, fit.text};
    }
    // Tabular text shrinks in small steps; numbers are short, so a few trials are cheap.
    const double base = font.pointSizeF();
    // The 1e-9 keeps the last step when repeated subtraction lands a hair under the minimum. With
    // a minimum of 0.55 the trials run 1.0, 0.98 and so on to 0.56, then the loop ends and the
    // text is cut at 0.55. A minimum of 1 gives one trial.
    for (double scale = 1.0; scale >= style.minimumScale - 1e-9; scale -= 0.02) {
        font.setPointSizeF(base * scale);
        if (advance(text, font, true) <= maxWidth)
            return {font, text};
    }
    font.setPointSizeF(base * style.minimumScale);
    return {font, QFontMetricsF(font).elidedText(text, Qt::ElideRight, maxWidth)};
}

} // namespace

double lineWidth(const QString& text, const LineStyle& style, double maxWidth) {
    const auto [font, shown] = fitted(text, style, maxWidth);
    return std::min(maxWidth, advance(shown, font, style.tabular));
}

double drawLine(QPainter& painter, const QRectF& rect, const QString& text, const LineStyle& style,
                Qt::Alignment align) {
    const auto [font, shown] = fitted(text, style, rect.width());
    const double width = std::min(rect.width(), advance(shown, font, style.tabular));
    double x = rect.left();
    if (align & Qt::AlignRight)
        x = rect.right() - width;
    else if (align & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    const QFontMetricsF m(font);
    // Centres the ascent and descent together on the rectangle. With ascent 12, descent 4 and the
    // middle at 50, the baseline is 54 and the text spans 42 to 58.
    const double baseline = rect.center().y() + (m.ascent() - m.descent()) / 2;
    painter.save();
    painter.setPen(style.color);
    if (style.tabular) {
        drawTabularText(painter, QPointF(x, baseline), font, shown);
    } else {
        painter.setFont(font);
        painter.drawText(QPointF(x, baseline), shown);
    }
    painter.restore();
    return width;
}

double drawLines(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font,
                 const QColor& color, int maxLines, double extraLeading) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const QFontMetricsF m(font);
    QList<QString> lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        // With maxLines 2, the second line finds one entry in the list and takes all the remaining
        // text. maxLines must be at least 1, or this test doesn't match and the wrapping has no
        // limit.
        if (lines.size() == maxLines - 1) {
            // The last line holds the rest of the text, cut at its end.
            lines << m.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, rect.width());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const double step = m.height() + extraLeading;
    // The leading lies between lines, so the one after the last is taken off: three lines of
    // height 15 with leading 2 take 3 * 17 - 2 = 49. Empty text takes 0.
    const double height = lines.isEmpty() ? 0 : step * static_cast<double>(lines.size()) - extraLeading;
    if (painter) {
        painter->save();
        painter->setFont(font);
        painter->setPen(color);
        // drawText() places text by its baseline, so the first line starts one ascent below the
        // top.
        double y = rect.top() + m.ascent();
        for (const QString& line : lines) {
            painter->drawText(QPointF(rect.left(), y), line);
            y += step;
        }
        painter->restore();
    }
    return height;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace vm
