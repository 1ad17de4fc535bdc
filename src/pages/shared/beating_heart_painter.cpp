/*
 * Animates a heart inside another widget's painting. Showing the widget starts the ticker and
 * hiding it stops it; each frame requests a repaint of the area that the last paint() recorded,
 * and the widget's paint code is expected to call paint() again.
 */
#include "pages/shared/beating_heart_painter.h"

#include "model/constants.h"
#include "kit/heartbeat.h"
#include "kit/symbols.h"
#include "kit/tickers.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace vm {

BeatingHeartPainter::BeatingHeartPainter(QWidget* widget, FrameTicker* ticker)
    : QObject(widget), widget_(widget), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    widget->installEventFilter(this);
    // A widget that is already visible sends no further Show event, so the beat is started here.
    if (widget->isVisible())
        start();
}

BeatingHeartPainter::~BeatingHeartPainter() { ticker_.stop(this); }

double BeatingHeartPainter::elapsed() const { return ticker_.now() - start_; }

void BeatingHeartPainter::paint(QPainter& painter, const QPointF& centre, double points) {
    const QSizeF size = symbols::size(points) * 1.2; // room for the largest beat
    const QRectF square(centre - QPointF(size.width() / 2, size.height() / 2), size);
    // The transform carries the square into the widget's coordinates, including any scaling by the
    // card, and the margin covers soft edges: an unscaled heart 20 wide gives a square of 24 and
    // an area of 26.
    area_ = painter.transform().mapRect(square).adjusted(-1, -1, 1, 1);
    painter.save();
    Heartbeat::apply(painter, square, elapsed());
    symbols::draw(painter, QStringLiteral("heart.fill"), centre, points, Palette::pink());
    painter.restore();
}

void BeatingHeartPainter::start() {
    // Every start resets the origin, so a widget shown again begins its beat from zero.
    start_ = ticker_.now();
    ticker_.run(this, [this](double now) {
        // Empty until the first paint() has recorded where the heart is.
        if (!area_.isEmpty())
            widget_->update(area_.toAlignedRect());
        // The square holds the largest beat (1.2 × the heart).
        return Heartbeat::keepBeating(ticker_, this, start_, now, area_.width() / 1.2 * widget_->devicePixelRatioF());
    });
}

void BeatingHeartPainter::stop() { ticker_.stop(this); }

bool BeatingHeartPainter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        if (event->type() == QEvent::Show)
            start();
        else if (event->type() == QEvent::Hide)
            stop();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vm
