#pragma once

// A card that is a button: the card's content is the button's whole look. Pressing shrinks the
// card to 0.97 about its centre and brightens it a little, springing in and out; the whole
// rounded card takes the click.

#include "model/constants.h"
#include "kit/animation.h"

#include <QAbstractButton>
#include <QPainterPath>

namespace vm {

class FrameTicker;

struct CardButtonStyle {
    static constexpr double pressedScale = 0.97;
    static constexpr double pressedBrightness = 0.04;
    static constexpr Spring spring{0.25, 0.6, 0};

    // `pressed` runs from 0 (at rest) to 1 (pressed); the spring may carry it a little past.
    static double scale(double pressed) { return 1 + (pressedScale - 1) * pressed; }
    static double brightness(double pressed) { return pressedBrightness * pressed; }
    // Where a click lands on the card.
    static QPainterPath hitShape(const QRectF& rect, double radius);
    // Scales the painter about the card's centre for the press.
    static void beginPaint(QPainter& painter, const QRectF& rect, double pressed);
    // Lightens what was drawn inside the card's shape for the press.
    static void endPaint(QPainter& painter, const QRectF& rect, double radius, double pressed);
};

class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardButton(QWidget* parent = nullptr, FrameTicker* ticker = nullptr, double radius = 16);
    ~CardButton() override;

    // How far the press has gone now (0 at rest, 1 pressed).
    double pressAmount() const;

protected:
    // Draws the card's content into `rect` (the widget's rectangle; the press is already applied).
    virtual void paintCard(QPainter& painter, const QRectF& rect) = 0;
    FrameTicker& ticker() const { return ticker_; }

    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void pressChanged();

    FrameTicker& ticker_;
    double radius_;
    SpringValue press_;
};

} // namespace vm
