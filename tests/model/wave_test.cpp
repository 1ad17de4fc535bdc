// Sines of scene time taken from a local origin: the same curve as the sine of w·t itself, at
// today's times (seconds since 2001, where w·t passes 10⁹ radians), at small ones, across an
// origin's edge and for a speed of zero, to far below what a pixel or a fade step can show.

#include "model/wave.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vm::test {
namespace {

TEST(Wave, SinesAndCosinesFromALocalOriginFollowTheSameCurve) {
    struct Case {
        double w, t, phase;
    };
    const Case cases[] = {
        {0.2, 851'234'567.891, 0},      // a cloud's drift, late 2027
        {9.0, 851'234'567.891, 0},      // a happy tail
        {2.4, 851'234'567.891, 3.12},   // a bob with its phase
        {0.8, 851'233'152.0, 7},        // a star, on an origin's edge (a multiple of 1024)
        {0.8, 851'233'151.999, 7},      // and just before it
        {2.2, 12.5, 0},                 // small times, as in tests
        {3.5, -40.25, 0},               // before the origin
        {0, 851'234'567.891, 0},        // no motion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " t " << c.t << " phase " << c.phase);
        // The exact angle, reduced in long double.
        const long double angle = static_cast<long double>(c.w) * c.t + c.phase;
        EXPECT_NEAR(waveSin(c.w, c.t, c.phase), static_cast<double>(std::sin(angle)), 1e-9);
        EXPECT_NEAR(waveCos(c.w, c.t, c.phase), static_cast<double>(std::cos(angle)), 1e-9);
        // And the plain double sine, within its own rounding of w·t.
        EXPECT_NEAR(waveSin(c.w, c.t, c.phase), std::sin(c.w * c.t + c.phase), 1e-6);
    }
}

TEST(Wave, ACurveSampledFrameByFrameIsContinuousAcrossOrigins) {
    // 60 frames a second across several origins: each step moves the sine by no more than its
    // speed allows, so no origin shows as a jump.
    const double w = 9.0, t0 = 851'233'100.0;
    double last = waveSin(w, t0);
    for (int i = 1; i < 60 * 40; ++i) {
        const double t = t0 + i / 60.0;
        const double now = waveSin(w, t);
        ASSERT_LE(std::abs(now - last), w / 60 + 1e-9) << "at " << t;
        ASSERT_NEAR(now, std::sin(static_cast<long double>(w) * t), 1e-9) << "at " << t;
        last = now;
    }
}

} // namespace
} // namespace vm::test
