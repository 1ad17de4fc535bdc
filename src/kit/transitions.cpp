/*
 * Turns elapsed seconds into an opacity and a scale, or into a painted line of digits. The
 * incoming symbol and the rolling digits both move by springProgress, a spring run from 0 to 1,
 * while the outgoing symbol follows an easing curve.
 */
#include "kit/transitions.h"

#include "kit/fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace vm {

double springProgress(const Spring& spring, double t) {
    return SpringMotion{0, 0, 1, spring}.value(t);
}

Presence scaleFade(double progress, double from) {
    return {std::clamp(progress, 0.0, 1.0), std::max(0.00001, from + (1 - from) * progress)};
}

Presence SymbolReplace::outgoing(double t) {
    const double p = TimingCurve::easeIn()(t / outLength);
    return {1 - p, 1 - (1 - smallest) * p};
}

Presence SymbolReplace::incoming(double t) {
    const double since = t - inDelay;
    if (since <= 0)
        return {0, smallest};
    // Only the opacity is clamped, so the scale may spring past 1. At t = 0.12, since is 0.06 and
    // the opacity 0.5.
    return {std::clamp(since / inFade, 0.0, 1.0), smallest + (1 - smallest) * springProgress(inSpring, since)};
}

double SymbolReplace::length() {
    return inDelay + SpringMotion{0, 0, 1, inSpring}.settlingTime();
}

void NumericRoll::draw(QPainter& painter, const QPointF& origin, const QFont& font, const QString& from,
                       const QString& to, double t) {
    const double p = progress(t);
    if (from == to || SpringMotion{0, 0, 1, spring()}.isSettled(t)) {
        drawTabularText(painter, origin, font, to);
        return;
    }
    const double rise = QFontMetricsF(font).height() * travel;
    const double opacity = painter.opacity();
    const qsizetype shift = to.size() - from.size();
    for (qsizetype i = 0; i < to.size(); ++i) {
        const QPointF at(origin.x() + tabularWidth(font, to.left(i)), origin.y());
        // Pairs characters from the right end: from "9" to "10" the shift is 1, so the 1 has no
        // predecessor and the 0 replaces the 9.
        const qsizetype j = i - shift;
        const QString now(to[i]);
        const QString before = j >= 0 && j < from.size() ? QString(from[j]) : QString();
        if (now == before) {
            drawTabularText(painter, at, font, now);
            continue;
        }
        // Multiplied into the painter's own opacity, so a roll inside a fading item fades with it.
        painter.setOpacity(opacity * std::clamp(1 - p, 0.0, 1.0));
        drawTabularText(painter, at - QPointF(0, rise * p), font, before);
        painter.setOpacity(opacity * std::clamp(p, 0.0, 1.0));
        drawTabularText(painter, at + QPointF(0, rise * (1 - p)), font, now);
        painter.setOpacity(opacity);
    }
}

} // namespace vm
