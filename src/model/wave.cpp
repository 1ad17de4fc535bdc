#include "model/wave.h"

#include <array>
#include <cmath>

namespace vm {
namespace {

constexpr double originStep = 1024;

struct Origin {
    double w = 0, t0 = 0, sin = 0, cos = 1;
    bool set = false;
};

// sin and cos of w·t0 by its two parts: w·t0 = hi + lo exactly, hi's sine and cosine from the
// library once per origin; `small` (lo, w·τ and the phase) folded in by the sum formulas.
struct Split {
    const Origin& at;
    double small;
};

Split split(double w, double t, double phase) {
    // A handful of speeds animate at once; each keeps its origin until the time passes the next.
    thread_local std::array<Origin, 16> origins;
    thread_local unsigned next = 0;
    const double t0 = std::floor(t / originStep) * originStep;
    Origin* found = nullptr;
    for (Origin& o : origins)
        if (o.set && o.w == w && o.t0 == t0) {
            found = &o;
            break;
        }
    const double hi = w * t0;
    const double lo = std::fma(w, t0, -hi);
    if (!found) {
        found = &origins[next++ % origins.size()];
        *found = {w, t0, std::sin(hi), std::cos(hi), true};
    }
    return {*found, lo + w * (t - t0) + phase};
}

} // namespace

double waveSin(double w, double t, double phase) {
    const Split s = split(w, t, phase);
    return s.at.sin * std::cos(s.small) + s.at.cos * std::sin(s.small);
}

double waveCos(double w, double t, double phase) {
    const Split s = split(w, t, phase);
    return s.at.cos * std::cos(s.small) - s.at.sin * std::sin(s.small);
}

} // namespace vm
