#pragma once

#include "kit/painted_buttons.h"

#include <QAbstractButton>
#include <QWidget>

namespace vm {

class FrameTicker;

// An indeterminate spinner (small: 16 points, regular: 32), turning only while visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int spokes = 12; // the brightest one turns once a second

    explicit Spinner(bool small, QWidget* parent = nullptr, FrameTicker* ticker = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    bool small_;
    FrameTicker& ticker_;
};

// One dot per step of the road: 6 × 6, 6 apart; the current one in the text colour, the others
// dimmed. A current index outside the list dims them all.
class ProgressDots : public QWidget {
    Q_OBJECT
public:
    explicit ProgressDots(QWidget* parent = nullptr);
    void setDots(int count, int current);
    int count() const { return count_; }
    int current() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_ = 0;
    int current_ = -1;
};

// A pictogram of the screen: a symbol in the onboarding pink at 44 points.
class SymbolIcon : public QWidget {
    Q_OBJECT
public:
    SymbolIcon(const QString& symbol, double points, QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    double points_;
};

// The application's icon, filling a square of `size` points.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppIcon(double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Paints the icon into `rect` (the app's window icon, else our own drawing of it).
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

// A switch: a capsule track with a round knob, pink when on. To assistive technology it is one
// checkable button named by its accessible name, checked while on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Shows a position without emitting flipped (the model says what is true).
    void setOn(bool on) { setChecked(on); }
    QSize sizeHint() const override { return {38, 22}; }

signals:
    // The user flipped it: the position asked for.
    void flipped(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    // A click asks for the other position; only the model's answer moves the knob.
    void nextCheckState() override {}
};

} // namespace vm
