#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace vm {

// One line of plain text, elided at the right when it does not fit. Names typed on either
// machine pass through here as they are: drawn as characters, never read as markup.
class PlainLine : public QWidget {
    Q_OBJECT
public:
    PlainLine(QFont font, QColor color, QWidget* parent = nullptr);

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
