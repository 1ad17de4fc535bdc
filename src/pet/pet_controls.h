#pragma once

// The pet home's small painted controls: the meters, the care buttons, the dress-up button, the
// coat swatches and the accessory chips.

#include "model/pet.h"
#include "kit/animation.h"
#include "kit/painted_buttons.h"

#include <QAbstractButton>
#include <QWidget>

namespace vm {

class FrameTicker;

// A labelled bar from 0 to 1; the bar springs to a new value. To assistive technology it is a
// progress bar of its label, valued in percent.
class PetMeter : public QWidget, public PaintedButtons {
    Q_OBJECT
public:
    PetMeter(QString label, QString symbol, FrameTicker& ticker, QWidget* parent = nullptr);

    int paintedButtonCount() const override { return 1; }
    QRectF paintedButtonRect(int) const override { return QRectF(rect()); }
    QString paintedButtonName(int) const override { return label_; }
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::ProgressBar; }
    std::optional<double> paintedButtonLevel(int) const override { return value(); }
    void pressPaintedButton(int) override {}

    void setValue(double value);
    double value() const { return shown_.target(); }
    // Below the low level the bar is warm orange, from it on pink.
    static QColor barColor(double value);
    // The bar's width in a track; never narrower than a stub of the bar's height.
    static double barWidth(double value, double track);

    QSize sizeHint() const override { return {200, 14}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_, symbol_;
    FrameTicker& ticker_;
    SpringValue shown_;
    bool first_ = true;
};

// A care button: the emoji over its label; the emoji pops on every tap.
class CareButton : public QAbstractButton {
    Q_OBJECT
public:
    CareButton(QString emoji, QString label, FrameTicker& ticker, QWidget* parent = nullptr);

    void setEmoji(const QString& emoji);
    QSize sizeHint() const override { return {60, 50}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QString emoji_;
    FrameTicker& ticker_;
    KeyframeTrack pop_;
    double pressedAt_ = -1;
};

// The round button in the card's corner that opens and closes the dress-up picker. It flips
// between its two looks inside the dress-up spring.
class DressUpButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Spring flipSpring{0.2, 0.85, 0};

    explicit DressUpButton(FrameTicker& ticker, QWidget* parent = nullptr);
    // Springs to the look of `on` while on screen; takes it at once otherwise.
    void setCustomizing(bool on);
    // How far the button is from its plain look (0) to its "Done" look (1) now.
    double flip() const;
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    FrameTicker& ticker_;
    bool on_ = false;
    SpringValue flip_{0};
};

// A coat to choose: the pet in that coat on a circle, ringed when chosen.
class CoatSwatch : public QAbstractButton {
    Q_OBJECT
public:
    CoatSwatch(PetCoat coat, QWidget* parent = nullptr);
    void present(PetKind kind, bool chosen);
    PetCoat coat() const { return coat_; }
    bool isChosen() const { return chosen_; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}

private:
    PetCoat coat_;
    PetKind kind_ = PetKind::cat;
    bool chosen_ = false;
};

// An accessory to wear: its glyph on a capsule, outlined when chosen.
class AccessoryChip : public QAbstractButton {
    Q_OBJECT
public:
    AccessoryChip(PetAccessory accessory, QWidget* parent = nullptr);
    void setChosen(bool chosen);
    PetAccessory accessory() const { return accessory_; }
    bool isChosen() const { return chosen_; }
    QSize sizeHint() const override { return {36, 30}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}

private:
    PetAccessory accessory_;
    bool chosen_ = false;
};

} // namespace vm
