#include "kit/animation.h"
#include "kit/heartbeat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vm {
namespace {

TEST(Spring, DurationAndBounceMapToResponseAndDamping) {
    struct Case {
        double duration, bounce, response, fraction;
    } cases[] = {{0.5, 0.3, 0.5, 0.7}, {0.4, 0, 0.4, 1}, {0.6, -0.5, 0.6, 2}, {0.3, 1.5, 0.3, 0}};
    for (const auto& c : cases) {
        const Spring s = springWithDurationBounce(c.duration, c.bounce);
        EXPECT_DOUBLE_EQ(s.response, c.response);
        EXPECT_DOUBLE_EQ(s.dampingFraction, c.fraction);
    }
}

// The closed form must be the motion of the oscillator: start where asked, obey
// x'' = -k (x - to) - c x', and come to rest on the target, in all three damping regimes.
TEST(Spring, MotionSolvesTheOscillatorInEveryRegime) {
    const SpringMotion motions[] = {
        {0, 0, 1, openSpring},      // under-damped, from rest
        {350, -200, 36, closeSpring}, // critical, moving away from the target
        {10, 40, -5, {0.3, 1.6, 0}},   // over-damped
        {1, 3, 1, {0.2, 0.85, 0}},    // at the target but moving
    };
    for (const auto& m : motions) {
        SCOPED_TRACE(testing::Message() << "from " << m.from << " v " << m.velocity << " to " << m.to << " zeta "
                                        << m.spring.dampingFraction);
        EXPECT_DOUBLE_EQ(m.value(0), m.from);
        EXPECT_DOUBLE_EQ(m.velocityAt(0), m.velocity);
        const double k = m.spring.stiffness(), c = m.spring.damping();
        const double scale = std::max({std::abs(m.from - m.to), std::abs(m.velocity), 1.0});
        for (double t : {0.01, 0.05, 0.1, 0.2, 0.4}) {
            const double h = 1e-5;
            const double v = (m.value(t + h) - m.value(t - h)) / (2 * h);
            const double a = (m.value(t + h) - 2 * m.value(t) + m.value(t - h)) / (h * h);
            EXPECT_NEAR(v, m.velocityAt(t), 1e-5 * scale * std::sqrt(k));
            EXPECT_NEAR(a, -k * (m.value(t) - m.to) - c * m.velocityAt(t), 1e-3 * scale * k);
        }
        const double settle = m.settlingTime();
        EXPECT_LT(settle, 5.0);
        EXPECT_TRUE(m.isSettled(settle));
        EXPECT_NEAR(m.value(settle + 1), m.to, 1e-3);
    }
}

TEST(Spring, UnderDampedOvershootsAndCriticalDoesNot) {
    const SpringMotion open{0, 0, 1, openSpring};
    const SpringMotion close{0, 0, 1, closeSpring};
    double openPeak = 0, closePeak = 0;
    for (double t = 0; t < 2; t += 0.001) {
        openPeak = std::max(openPeak, open.value(t));
        closePeak = std::max(closePeak, close.value(t));
    }
    EXPECT_GT(openPeak, 1.02);
    EXPECT_LE(closePeak, 1.0 + 1e-9);
}

// Reversing a spring mid-flight must not jump: value and velocity carry over to the new motion.
TEST(SpringValue, RetargetKeepsValueAndVelocity) {
    SpringValue v(0);
    v.setTarget(648, 10.0, openSpring);
    EXPECT_TRUE(v.isAnimating(10.1));
    const double now = 10.12;
    const double before = v.value(now), speed = v.velocity(now);
    ASSERT_GT(speed, 100);
    v.setTarget(312, now, closeSpring);
    EXPECT_DOUBLE_EQ(v.value(now), before);
    EXPECT_NEAR(v.velocity(now), speed, 1e-9);
    EXPECT_GT(v.value(now + 0.01), before); // still moving outward for a moment
    EXPECT_FALSE(v.isAnimating(now + 5));
    EXPECT_DOUBLE_EQ(v.value(now + 5), 312);
    v.jump(20);
    EXPECT_FALSE(v.isAnimating(now + 5));
    EXPECT_DOUBLE_EQ(v.value(now), 20);
}

// Shifting mid-flight moves the whole motion: the same speed now, the same path later, offset.
TEST(SpringValue, ShiftMovesTheMotionAndKeepsItsSpeed) {
    SpringValue moving(0), shifted(0);
    moving.setTarget(100, 0, {0.25, 0.85, 0});
    shifted.setTarget(100, 0, {0.25, 0.85, 0});
    shifted.shift(40, 0.05);
    EXPECT_NEAR(shifted.velocity(0.05), moving.velocity(0.05), 1e-9);
    EXPECT_DOUBLE_EQ(shifted.target(), 140);
    for (double t : {0.05, 0.1, 0.2, 0.4})
        EXPECT_NEAR(shifted.value(t), moving.value(t) + 40, 1e-9) << t;
    // At rest it just moves.
    SpringValue still(5);
    still.shift(-3, 1);
    EXPECT_FALSE(still.isAnimating(1));
    EXPECT_DOUBLE_EQ(still.value(1), 2);
}

TEST(TimingCurve, EasesWithinEndpoints) {
    for (const TimingCurve& curve : {TimingCurve::linear(), TimingCurve::easeIn(), TimingCurve::easeOut(),
                                     TimingCurve::easeInOut()}) {
        EXPECT_DOUBLE_EQ(curve(0), 0);
        EXPECT_DOUBLE_EQ(curve(1), 1);
        double last = 0;
        for (double p = 0.05; p < 1; p += 0.05) {
            EXPECT_GE(curve(p), last);
            last = curve(p);
        }
    }
    EXPECT_NEAR(TimingCurve::linear()(0.3), 0.3, 1e-6);
    EXPECT_GT(TimingCurve::easeOut()(0.5), 0.6); // fast start
    EXPECT_LT(TimingCurve::easeIn()(0.5), 0.4);  // slow start

    TweenValue fade(0);
    fade.setTarget(1, 2.0, 0.12);
    EXPECT_DOUBLE_EQ(fade.value(2.0), 0);
    EXPECT_DOUBLE_EQ(fade.value(2.12), 1);
    fade.setTarget(0, 2.06, 0.12); // reversed halfway: starts from where it is
    EXPECT_NEAR(fade.value(2.06), TimingCurve::easeOut()(0.5), 1e-9);
}

TEST(Heartbeat, BeatsThroughItsKeyframesAndRepeats) {
    EXPECT_DOUBLE_EQ(Heartbeat::track().duration(), Heartbeat::period);
    struct Case {
        double t, scale;
    } cases[] = {{0, 1.0}, {0.18, 1.18}, {0.38, 1.0}, {0.55, 1.1}, {0.85, 1.0}, {1.5, 1.0}, {2.59, 1.0},
                 {2.6 + 0.18, 1.18}, {5.2 + 0.55, 1.1}};
    for (const auto& c : cases)
        EXPECT_NEAR(Heartbeat::scale(c.t), c.scale, 1e-9) << "t = " << c.t;
    // The pulses peak at their keyframes (the curve passes them at rest), never beyond.
    double peak = 0;
    for (double t = 0; t < 2.6; t += 0.001)
        peak = std::max(peak, Heartbeat::scale(t));
    EXPECT_NEAR(peak, 1.18, 1e-4);
}

// The heart may take no frames where it holds still: from the end of its pulses to the next beat
// the scale is exactly 1, and the rest ends where the next beat begins.
TEST(Heartbeat, RestsOnlyWhereNothingMoves) {
    struct Case {
        double t, rest;
    } cases[] = {{0, 0}, {0.18, 0}, {0.849, 0}, {0.851, 1.749}, {1.6, 1.0}, {2.6, 0}, {2.6 + 0.5, 0},
                 {5.2 + 2.0, 0.6}};
    for (const auto& c : cases)
        EXPECT_NEAR(Heartbeat::restLeft(c.t), c.rest, 1e-9) << "t = " << c.t;
    for (double t = 0; t < 2 * Heartbeat::period; t += 0.001) {
        const double rest = Heartbeat::restLeft(t);
        if (rest > 0) {
            EXPECT_EQ(Heartbeat::scale(t), 1.0) << "t = " << t;
            EXPECT_EQ(Heartbeat::restLeft(t + rest), 0) << "t = " << t;
            EXPECT_NEAR(std::remainder(t + rest, Heartbeat::period), 0, 1e-9) << "t = " << t;
        } else {
            // Within a pulse (a hair before a beat counts as its start).
            EXPECT_LT(std::fmod(t + 1e-6, Heartbeat::period), 0.85 + 1e-6) << "t = " << t;
        }
    }
}

TEST(KeyframeTrack, CubicKeyframesJoinSmoothlyAndSpringsArrive) {
    // A glyph's flight: three cubic keyframes, no velocity at the ends.
    KeyframeTrack flight(0);
    flight.cubic(40, 1.0).cubic(100, 1.0).cubic(120, 1.0);
    const double h = 1e-6;
    for (double boundary : {1.0, 2.0}) {
        const double left = (flight.value(boundary) - flight.value(boundary - h)) / h;
        const double right = (flight.value(boundary + h) - flight.value(boundary)) / h;
        EXPECT_NEAR(left, right, 1e-3) << "kink at " << boundary;
        EXPECT_GT(left, 0);
    }
    EXPECT_NEAR((flight.value(h) - flight.value(0)) / h, 0, 1e-3);
    EXPECT_NEAR((flight.value(3.0) - flight.value(3.0 - h)) / h, 0, 1e-3);
    EXPECT_DOUBLE_EQ(flight.value(-1), 0);
    EXPECT_DOUBLE_EQ(flight.value(99), 120);

    // Opacity: linear keyframes.
    KeyframeTrack opacity(0);
    opacity.linear(1, 0.36).linear(1, 1.5).linear(0, 1.14);
    EXPECT_NEAR(opacity.value(0.18), 0.5, 1e-9);
    EXPECT_NEAR(opacity.value(1.0), 1.0, 1e-9);
    EXPECT_NEAR(opacity.value(3.0 - 0.57), 0.5, 1e-9);

    // Scale: a bouncy spring keyframe overshoots, then ends on its value.
    KeyframeTrack scale(0.4);
    scale.spring(1.0, 0.75, springWithDurationBounce(0.5, 0.3));
    double peak = 0;
    for (double t = 0; t < 0.75; t += 0.001)
        peak = std::max(peak, scale.value(t));
    EXPECT_GT(peak, 1.0);
    EXPECT_NEAR(scale.value(0.7499), 1.0, 0.05);
    EXPECT_DOUBLE_EQ(scale.value(0.75), 1.0);
}

} // namespace
} // namespace vm
