#pragma once

#include "model/constants.h"

#include <QColor>

namespace vm {

// The colours the shared controls are painted with: the app's palette unless a caller (a test,
// a preview) hands in others.
struct ControlColors {
    QColor pink;          // accent: selection, prominent buttons
    QColor deepPink;      // pressed accent
    QColor card;          // card background (photo fade)
    QColor cardRaised;    // resting control fill
    QColor control;       // hovered control fill, hint bubble
    QColor secondaryText; // resting control text

    static ControlColors palette() {
        return {Palette::pink(),       Palette::deepPink(), Palette::card(),
                Palette::cardRaised(), Palette::control(),  Palette::secondaryText()};
    }
};

// `color` at `opacity` times its own alpha.
inline QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Straight interpolation of two colours (premultiplied, so a fade to clear doesn't darken).
inline QColor mix(const QColor& a, const QColor& b, double t) {
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const double aa = a.alphaF(), ba = b.alphaF();
    const double alpha = aa + (ba - aa) * t;
    auto channel = [&](double ca, double cb) {
        if (alpha <= 0)
            return 0.0;
        return (ca * aa + (cb * ba - ca * aa) * t) / alpha;
    };
    return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                            static_cast<float>(channel(a.greenF(), b.greenF())),
                            static_cast<float>(channel(a.blueF(), b.blueF())), static_cast<float>(alpha));
}

} // namespace vm
