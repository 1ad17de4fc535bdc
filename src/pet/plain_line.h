#pragma once

#include "kit/painted_buttons.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace vm {

// One line of plain text, elided at the right when it does not fit. Names typed on either
// machine pass through here as they are: drawn as characters, never read as markup. To assistive
// technology it is one static text.
class PlainLine : public QWidget, public PaintedButtons {
    Q_OBJECT
public:
    PlainLine(QFont font, QColor color, QWidget* parent = nullptr);

    int paintedButtonCount() const override { return 1; }
    QRectF paintedButtonRect(int) const override { return QRectF(rect()); }
    QString paintedButtonName(int) const override { return text_; }
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::StaticText; }
    void pressPaintedButton(int) override {}

    void setText(const QString& text);
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
};

} // namespace vm
