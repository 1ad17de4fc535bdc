#pragma once

#include <QAbstractButton>

namespace vm {

// The pink primary button: a 13-point medium white label, 14 points each side, 28 high, on a
// pink rounded rectangle (80 % while pressed); the whole button at 40 % while disabled.
class PinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PinkButton(const QString& label, QWidget* parent = nullptr);

    static QFont labelFont();
    static double opacity(bool enabled) { return enabled ? 1.0 : 0.4; }
    static double fillOpacity(bool pressed) { return pressed ? 0.8 : 1.0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A link-style button: its label in the link colour, no frame; underlined while hovered.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool hovered_ = false;
};

// A push button of the platform's style; `large` is the large control size.
QAbstractButton* makePushButton(const QString& label, bool large, QWidget* parent = nullptr);

} // namespace vm
