#include "kit/heartbeat.h"

#include "kit/symbols.h"
#include "kit/tickers.h"

#include <QPainter>

#include <cmath>

namespace vm {

const KeyframeTrack& Heartbeat::track() {
    static const KeyframeTrack beat = KeyframeTrack(1.0)
                                          .cubic(1.18, 0.18)
                                          .cubic(1.0, 0.2)
                                          .cubic(1.1, 0.17)
                                          .cubic(1.0, 0.3)
                                          .linear(1.0, 1.75);
    return beat;
}

void Heartbeat::apply(QPainter& painter, const QRectF& rect, double elapsed) {
    const double s = scale(elapsed);
    const QPointF c = rect.center();
    painter.translate(c);
    painter.scale(s, s);
    painter.translate(-c);
}

double Heartbeat::restLeft(double elapsed) {
    // The rest is the track's last keyframe, held at 1; it starts where the pulses end.
    static const double restFrom = [] {
        double pulses = 0;
        const auto& frames = track().keyframes();
        for (qsizetype i = 0; i + 1 < frames.size(); ++i)
            pulses += frames[i].duration;
        return pulses;
    }();
    const double phase = elapsed - std::floor(elapsed / period) * period;
    if (phase < restFrom)
        return 0;
    const double left = period - phase;
    return left < 1e-6 ? 0 : left; // at the next beat already, but for rounding
}

bool Heartbeat::keepBeating(FrameTicker& ticker, QObject* context, double start, double now, double pixels) {
    const double elapsed = now - start;
    // A frame that ends a rest is delivered at the wake (FrameTicker::restUntil): woken half a
    // frame after the moment whose picture changes, as the frame clock would have shown it.
    constexpr double frame = 1.0 / 60;
    if (const double rest = restLeft(elapsed); rest > 0) {
        // The next beat starts at the rest's scale: its first frame is the first that differs.
        const double beat = elapsed + rest;
        ticker.restUntil(context, start + (pixels > 0 ? nextVisibleChange(beat, 1, pixels) + frame / 2 : beat));
    } else if (pixels > 0) {
        const double next = nextVisibleChange(elapsed, scale(elapsed), pixels);
        if (next - elapsed > 1.5 * frame)
            ticker.restUntil(context, start + next + frame / 2);
    }
    return true;
}

double Heartbeat::nextVisibleChange(double elapsed, double scale, double pixels, double period) {
    double t = elapsed + period;
    while (restLeft(t) <= 0 && std::abs(Heartbeat::scale(t) - scale) * pixels < 1)
        t += period;
    return t;
}

BeatingSymbol::BeatingSymbol(const QString& symbol, double points, const QColor& color, QWidget* parent,
                             FrameTicker* ticker)
    : QWidget(parent), symbol_(symbol), points_(points), color_(color),
      ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize BeatingSymbol::sizeHint() const {
    // Room for the largest beat.
    const double side = std::ceil(symbols::size(points_).width() * 1.18);
    return {static_cast<int>(side), static_cast<int>(side)};
}

void BeatingSymbol::showEvent(QShowEvent*) {
    start_ = ticker_.now();
    ticker_.run(this, [this](double now) {
        update();
        return Heartbeat::keepBeating(ticker_, this, start_, now);
    });
}

void BeatingSymbol::hideEvent(QHideEvent*) {
    ticker_.stop(this);
}

void BeatingSymbol::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Heartbeat::apply(p, QRectF(rect()), ticker_.now() - start_);
    symbols::draw(p, symbol_, QRectF(rect()).center(), points_, color_);
}

} // namespace vm
