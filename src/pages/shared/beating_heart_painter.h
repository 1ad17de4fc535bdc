#pragma once

// Paints a heart that beats with `Heartbeat` inside a card's own paint (where no child widget
// fits): it keeps the beat's clock and repaints only the heart's square of its widget on every
// frame, and only while the widget is visible.

#include <QObject>
#include <QPointer>
#include <QRectF>

class QPainter;
class QWidget;

namespace vm {

class FrameTicker;

class BeatingHeartPainter : public QObject {
    Q_OBJECT
public:
    explicit BeatingHeartPainter(QWidget* widget, FrameTicker* ticker = nullptr);
    ~BeatingHeartPainter() override;

    // Draws the beating "heart.fill" of `points` in pink centred on `centre`, and remembers its
    // square as the part to repaint (a card that moves its heart calls this on every paint).
    void paint(QPainter& painter, const QPointF& centre, double points);
    double elapsed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void stop();

    QWidget* widget_;
    FrameTicker& ticker_;
    double start_ = 0;
    QRectF area_;
};

} // namespace vm
