#pragma once

#include "kit/animation.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace vm {

class FrameTicker;

// The beat of the hearts: a strong pulse to 1.18, a weaker one to 1.1, then a rest, 2.6 s in all,
// repeated forever. Content beats by being scaled about its centre.
struct Heartbeat {
    static constexpr double period = 2.6;
    static const KeyframeTrack& track();
    // The scale `elapsed` seconds after the beat started.
    static double scale(double elapsed) { return track().repeating(elapsed); }
    // Scales the painter about `rect`'s centre for the moment `elapsed`.
    static void apply(QPainter& painter, const QRectF& rect, double elapsed);
    // How long the heart still holds still at `elapsed`: 0 while it pulses, else the seconds to
    // the next beat.
    static double restLeft(double elapsed);
    // The frame callback's answer for a beat that started at `start` (ticker time), for the
    // animation of `context`: nothing moves during the rest, so the animation rests on `ticker`
    // until the next beat instead of taking frames.
    // With `pixels`, the heart's width in device pixels: through the pulses too it takes only the
    // frames whose picture differs from the last one's (each edge moved by half a pixel or more),
    // resting in between.
    static bool keepBeating(FrameTicker& ticker, QObject* context, double start, double now, double pixels = 0);
    // The first moment, in `period` steps after `elapsed`, whose scale differs from `scale` by a
    // pixel of a heart `pixels` wide; the first moment of the rest when none does.
    static double nextVisibleChange(double elapsed, double scale, double pixels, double period = 1.0 / 60);
};

// A symbol that beats (the header's heart and the pages' hearts). Animates only while visible.
class BeatingSymbol : public QWidget {
    Q_OBJECT
public:
    BeatingSymbol(const QString& symbol, double points, const QColor& color, QWidget* parent = nullptr,
                  FrameTicker* ticker = nullptr);

    QSize sizeHint() const override;
    // When the current beat started (the ticker's time).
    double beatStart() const { return start_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QString symbol_;
    double points_;
    QColor color_;
    FrameTicker& ticker_;
    double start_ = 0;
};

} // namespace vm
