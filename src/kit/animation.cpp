/*
 * Computes springs, eased tweens and keyframe tracks as functions of a time the caller passes in;
 * nothing here reads a clock or schedules a frame. SpringMotion holds the closed-form maths, and
 * SpringValue keeps one such motion with its start time, replacing it on a new target by one that
 * begins at the present value and speed. TweenValue does the same for position alone, with a fixed
 * duration shaped by TimingCurve. KeyframeTrack walks its frames to the one holding the time and
 * borrows SpringMotion for spring frames.
 */
#include "kit/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vm {
namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Also guards against a spring of zero response.
double omega0(const Spring& s) {
    return twoPi / std::max(s.response, 1e-6);
}

} // namespace

Spring springWithDurationBounce(double duration, double bounce) {
    // Bounce 0.25 gives a damping fraction of 0.75, and -0.5 gives 1 / 0.5 = 2, well past
    // critical. A bounce above 1 is held at 0, which is no damping.
    const double fraction = bounce >= 0 ? 1.0 - bounce : 1.0 / (1.0 + bounce);
    return {duration, std::max(fraction, 0.0), 0};
}

// x'' = -k (x - to) - c x' with unit mass, solved in closed form for the three damping regimes.
double SpringMotion::value(double t) const {
    if (t <= 0)
        return from;
    const double w = omega0(spring);
    const double z = spring.dampingFraction;
    const double d0 = from - to;
    if (z < 1.0) {
        // Damping slows the swing: at z = 0.6, wd is 0.8 w. The sine's factor is chosen so that
        // the slope at t = 0 equals `velocity`.
        const double wd = w * std::sqrt(1.0 - z * z);
        const double e = std::exp(-z * w * t);
        return to + e * (d0 * std::cos(wd * t) + (velocity + z * w * d0) / wd * std::sin(wd * t));
    }
    // Critical damping needs its own form, because the other two would divide by zero here (wd, or
    // r2 - r1).
    if (z == 1.0)
        return to + std::exp(-w * t) * (d0 + (velocity + w * d0) * t);
    const double root = std::sqrt(z * z - 1.0);
    // Two decays, one slow and one fast: z = 1.25 gives rates of -0.5 w and -2 w. c1 and c2 share
    // out the start so that both its offset and its speed are met.
    const double r1 = -w * (z - root), r2 = -w * (z + root);
    const double c2 = (velocity - r1 * d0) / (r2 - r1);
    const double c1 = d0 - c2;
    return to + c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

// The derivative of value(), branch by branch, so a change to one formula must be made in the
// other.
double SpringMotion::velocityAt(double t) const {
    if (t <= 0)
        return velocity;
    const double w = omega0(spring);
    const double z = spring.dampingFraction;
    const double d0 = from - to;
    if (z < 1.0) {
        const double wd = w * std::sqrt(1.0 - z * z);
        const double e = std::exp(-z * w * t);
        const double a = d0, b = (velocity + z * w * d0) / wd;
        const double c = std::cos(wd * t), s = std::sin(wd * t);
        return e * (-z * w * (a * c + b * s) + wd * (-a * s + b * c));
    }
    if (z == 1.0) {
        const double b = velocity + w * d0;
        return std::exp(-w * t) * (b - w * (d0 + b * t));
    }
    const double root = std::sqrt(z * z - 1.0);
    const double r1 = -w * (z - root), r2 = -w * (z + root);
    const double c2 = (velocity - r1 * d0) / (r2 - r1);
    const double c1 = d0 - c2;
    return c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
}

bool SpringMotion::isSettled(double t, double epsilon) const {
    const double w = omega0(spring);
    const double z = spring.dampingFraction;
    if (z < 1.0 && t > 0) {
        // The oscillation's envelope bounds displacement and (scaled) speed at once, so the test
        // cannot be fooled by the instant the value crosses its target.
        const double wd = w * std::sqrt(1.0 - z * z);
        const double d0 = from - to;
        const double b = (velocity + z * w * d0) / wd;
        // a cos + b sin never exceeds sqrt(a² + b²), so offsets of 3 and 4 swing by at most 5,
        // shrinking with the decay.
        const double amplitude = std::sqrt(d0 * d0 + b * b) * std::exp(-z * w * t);
        return amplitude < epsilon && amplitude * w < epsilon * std::max(1.0, w);
    }
    // The speed limit grows with the frequency: a response of 0.5 s makes w about 12.6, so an
    // epsilon of 0.001 allows about 0.0126 per second.
    return std::abs(value(t) - to) < epsilon && std::abs(velocityAt(t)) < epsilon * std::max(1.0, w);
}

double SpringMotion::settlingTime(double epsilon) const {
    constexpr double step = 1.0 / 240.0;
    double t = 0;
    // Sampled every 1/240 s, so the result can be up to a step late. The 60 s limit ends the
    // search for a spring without damping, which would swing forever.
    while (t < 60.0 && !isSettled(t, epsilon))
        t += step;
    return t;
}

void SpringValue::setTarget(double target, double now, Spring spring) {
    // Both must be read before motion_ and start_ are overwritten, since they are computed from
    // them.
    const double v = value(now);
    const double speed = velocity(now);
    motion_ = SpringMotion{v, speed, target, spring};
    start_ = now;
    moving_ = true;
}

void SpringValue::jump(double v) {
    motion_ = SpringMotion{v, 0, v, motion_.spring};
    moving_ = false;
}

void SpringValue::shift(double delta, double now) {
    if (!isAnimating(now)) {
        jump(value(now) + delta);
        return;
    }
    // Start and target move together, so the remaining distance is unchanged: 4 heading for 10,
    // shifted by 3, becomes 7 heading for 13.
    motion_ = SpringMotion{value(now) + delta, velocity(now), motion_.to + delta, motion_.spring};
    start_ = now;
}

double SpringValue::value(double now) const {
    if (!moving_)
        return motion_.to;
    // Once settled, the exact target is returned, which drops the last tiny remainder.
    return motion_.isSettled(now - start_) ? motion_.to : motion_.value(now - start_);
}

double SpringValue::velocity(double now) const {
    if (!moving_ || motion_.isSettled(now - start_))
        return 0;
    return motion_.velocityAt(now - start_);
}

bool SpringValue::isAnimating(double now) const {
    // moving_ stays set after a motion has run out, so it can't answer this alone.
    return moving_ && !motion_.isSettled(now - start_);
}

double TimingCurve::operator()(double progress) const {
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    // Solve bx(u) = progress for the curve parameter u (Newton, then bisection as a fallback).
    auto bezier = [](double a, double b, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    auto slope = [](double a, double b, double u) {
        const double v = 1 - u;
        return 3 * v * v * a + 6 * v * u * (b - a) + 3 * u * u * (1 - b);
    };
    double u = progress;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(x1, x2, u) - progress;
        if (std::abs(err) < 1e-7)
            return bezier(y1, y2, u);
        const double d = slope(x1, x2, u);
        // Where the curve is nearly flat in x, a Newton step would shoot far away, so bisection
        // takes over.
        if (std::abs(d) < 1e-6)
            break;
        u = std::clamp(u - err / d, 0.0, 1.0);
    }
    // Halving relies on x rising with u, which holds while x1 and x2 lie in [0, 1].
    double lo = 0, hi = 1;
    u = progress;
    for (int i = 0; i < 40; ++i) {
        const double x = bezier(x1, x2, u);
        if (std::abs(x - progress) < 1e-7)
            break;
        (x < progress ? lo : hi) = u;
        u = (lo + hi) / 2;
    }
    return bezier(y1, y2, u);
}

void TweenValue::setTarget(double target, double now, double duration, TimingCurve curve) {
    // Must come first: value() still needs the old start, duration and curve.
    from_ = value(now);
    to_ = target;
    start_ = now;
    duration_ = std::max(duration, 0.0);
    curve_ = curve;
}

void TweenValue::jump(double v) {
    from_ = to_ = v;
    duration_ = 0;
}

double TweenValue::value(double now) const {
    if (duration_ <= 0 || now >= start_ + duration_)
        return to_;
    if (now <= start_)
        return from_;
    return from_ + (to_ - from_) * curve_((now - start_) / duration_);
}

KeyframeTrack& KeyframeTrack::linear(double value, double duration) {
    frames_.append({Kind::Linear, value, std::max(duration, 0.0), {}});
    return *this;
}

KeyframeTrack& KeyframeTrack::cubic(double value, double duration) {
    frames_.append({Kind::Cubic, value, std::max(duration, 0.0), {}});
    return *this;
}

KeyframeTrack& KeyframeTrack::spring(double value, double duration, Spring spring) {
    frames_.append({Kind::Spring, value, std::max(duration, 0.0), spring});
    return *this;
}

double KeyframeTrack::duration() const {
    double total = 0;
    for (const auto& f : frames_)
        total += f.duration;
    return total;
}

double KeyframeTrack::endValue() const {
    return frames_.isEmpty() ? start_ : frames_.last().value;
}

double KeyframeTrack::slopeAt(int boundary) const {
    const int n = static_cast<int>(frames_.size());
    if (boundary <= 0 || boundary >= n)
        return 0;
    const Keyframe& before = frames_[boundary - 1];
    const Keyframe& after = frames_[boundary];
    if (before.kind != Kind::Cubic || after.kind != Kind::Cubic)
        return 0;
    const double previous = boundary >= 2 ? frames_[boundary - 2].value : start_;
    // The slope runs between the neighbouring values: from 0, cubic(10, 1) then cubic(30, 3) pass
    // 10 at (30 - 0) / 4 = 7.5 per second.
    const double span = before.duration + after.duration;
    return span > 0 ? (after.value - previous) / span : 0;
}

double KeyframeTrack::value(double t) const {
    double begin = 0;
    double from = start_;
    if (t <= 0)
        return start_;
    for (int i = 0; i < frames_.size(); ++i) {
        const Keyframe& f = frames_[i];
        const double end = begin + f.duration;
        // A frame of zero duration never passes this test, so it acts as an instant step to its
        // value and the division below is never by zero.
        if (t < end) {
            const double local = t - begin;
            const double s = local / f.duration;
            switch (f.kind) {
            case Kind::Linear:
                return from + (f.value - from) * s;
            case Kind::Cubic: {
                // Slopes are per second but s runs from 0 to 1, so each is scaled by the frame's
                // duration; this keeps the speed equal on both sides of a boundary.
                const double m0 = slopeAt(i) * f.duration, m1 = slopeAt(i + 1) * f.duration;
                const double s2 = s * s, s3 = s2 * s;
                return (2 * s3 - 3 * s2 + 1) * from + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * f.value
                     + (s3 - s2) * m1;
            }
            case Kind::Spring:
                // The next frame starts from f.value wherever the spring has got to, so a duration
                // shorter than the settling time shows as a step.
                return SpringMotion{from, 0, f.value, f.spring}.value(local);
            }
        }
        begin = end;
        from = f.value;
    }
    return endValue();
}

double KeyframeTrack::repeating(double t) const {
    const double d = duration();
    if (d <= 0 || t <= 0)
        return value(t);
    // With a length of 2 s, t = 5 reads the track at 1, and t = 2 is already the start value
    // again.
    return value(std::fmod(t, d));
}

} // namespace vm
