#pragma once

// How things come and go: each transition is a pure function of the seconds since it started,
// built from the toolkit's springs and curves (kit/animation.h), so any frame can be drawn on its
// own and tests read it at any moment of virtual time.

#include "kit/animation.h"

#include <QPointF>
#include <QString>

class QFont;
class QPainter;

namespace vm {

// An item part-way through appearing or disappearing.
struct Presence {
    double opacity = 1;
    double scale = 1;
    friend bool operator==(const Presence&, const Presence&) = default;
};

// Progress from 0 to 1 pulled by a spring from rest, `t` seconds after the change; it may pass 1
// on a bouncy spring.
double springProgress(const Spring& spring, double t);

// The scale-with-opacity transition: the item grows from `from` (and fades in) as `progress` goes
// from 0 to 1, and shrinks back (fading out) as it returns; the scale never reaches 0, and the
// opacity stays within 0 to 1 when the progress overshoots.
Presence scaleFade(double progress, double from);

// A symbol replacing another in place: the old one shrinks and fades away quickly while the new
// one, a moment later, springs up from small and fades in.
struct SymbolReplace {
    static constexpr double outLength = 0.12;
    static constexpr double inDelay = 0.06;
    static constexpr double inFade = 0.12;
    static constexpr double smallest = 0.3;
    static constexpr Spring inSpring{0.3, 0.6, 0};

    static Presence outgoing(double t);
    static Presence incoming(double t);
    // When the new symbol has settled.
    static double length();
};

// A number counting up: the digits that change roll upwards, the old ones rising out and fading
// while the new ones rise in from below; digits that stay hold still.
struct NumericRoll {
    // How far a digit travels, as a fraction of the line's height.
    static constexpr double travel = 0.6;
    // The default smooth spring (no bounce) that carries each change.
    static Spring spring() { return springWithDurationBounce(0.5, 0); }
    static double progress(double t) { return springProgress(spring(), t); }
    // Draws the change from `from` to `to`, `t` seconds after it, with tabular digits, starting
    // at `origin` (left end of the baseline). Texts of different lengths are aligned at their ends.
    static void draw(QPainter& painter, const QPointF& origin, const QFont& font, const QString& from,
                     const QString& to, double t);
};

} // namespace vm
