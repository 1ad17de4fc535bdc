#pragma once

#include "model/constants.h"

#include <QList>
#include <QPointF>

#include <functional>
#include <optional>

namespace vm {

// Springs are the app's `Spring` (model/constants.h): a damped harmonic oscillator of unit mass
// tuned by `response` (the undamped period, s) and `dampingFraction` (1 critical, less bounces).

// A spring tuned by its perceived duration and its bounce (0 no bounce, up to 1 very bouncy;
// negative values damp more than critical).
Spring springWithDurationBounce(double duration, double bounce);

// The closed-form motion of a value pulled by a spring from `from` (moving at `velocity` units
// per second at t = 0) towards `to`. Pure in t, so any frame can be computed on its own.
struct SpringMotion {
    double from = 0;
    double velocity = 0;
    double to = 0;
    Spring spring;

    double value(double t) const;
    double velocityAt(double t) const;
    // True once the motion stays within `epsilon` of `to` and moves slower than `epsilon` per s.
    bool isSettled(double t, double epsilon = 0.001) const;
    // When the motion settles, in seconds from its start (for spans and for stopping the ticker).
    double settlingTime(double epsilon = 0.001) const;
};

// A scalar that springs towards its target on a time axis (seconds of any monotonic clock).
// Changing the target mid-flight starts a new motion from the present value and velocity, so a
// reversed hover never jumps.
class SpringValue {
public:
    explicit SpringValue(double value = 0) : motion_{value, 0, value, {}} {}

    // Springs from wherever the value is at `now` towards `target`.
    void setTarget(double target, double now, Spring spring);
    // Moves at once, with no motion.
    void jump(double value);
    // Moves the value, and where it is heading, by `delta` at `now`, keeping its speed: the
    // motion goes on from the new place as if it had always been there.
    void shift(double delta, double now);

    double value(double now) const;
    double velocity(double now) const;
    double target() const { return motion_.to; }
    bool isAnimating(double now) const;

private:
    SpringMotion motion_;
    double start_ = 0;
    bool moving_ = false;
};

// A cubic timing curve through (0,0), (x1,y1), (x2,y2), (1,1): maps linear progress to eased
// progress.
struct TimingCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    static TimingCurve linear() { return {0, 0, 1, 1}; }
    static TimingCurve easeIn() { return {0.42, 0, 1, 1}; }
    static TimingCurve easeOut() { return {0, 0, 0.58, 1}; }
    static TimingCurve easeInOut() { return {0.42, 0, 0.58, 1}; }

    // Progress in [0, 1] to eased progress; clamped outside.
    double operator()(double progress) const;
};

// A value that eases from where it is to a target over a fixed duration; retargeting starts from
// the present value.
class TweenValue {
public:
    explicit TweenValue(double value = 0) : from_(value), to_(value) {}

    void setTarget(double target, double now, double duration, TimingCurve curve = TimingCurve::easeOut());
    void jump(double value);

    double value(double now) const;
    double target() const { return to_; }
    bool isAnimating(double now) const { return now < start_ + duration_; }

private:
    double from_, to_;
    double start_ = 0;
    double duration_ = 0;
    TimingCurve curve_ = TimingCurve::linear();
};

// Keyframes along one value: each keyframe says where the value goes, how long it takes and how
// it gets there. The track is a pure function of the elapsed time.
class KeyframeTrack {
public:
    enum class Kind { Linear, Cubic, Spring };
    struct Keyframe {
        Kind kind = Kind::Linear;
        double value = 0;
        double duration = 0;
        Spring spring{}; // for Kind::Spring
    };

    explicit KeyframeTrack(double start = 0) : start_(start) {}

    KeyframeTrack& linear(double value, double duration);
    // Cubic keyframes form a smooth curve through their values: each interior keyframe between
    // two cubic keyframes passes with the slope of its neighbours; the track's ends, and keyframes
    // next to a non-cubic one, are passed at rest.
    KeyframeTrack& cubic(double value, double duration);
    // Lets a spring pull the value to `value`; the keyframe lasts `duration` whatever the spring
    // does, and the spring starts at rest.
    KeyframeTrack& spring(double value, double duration, Spring spring);

    double duration() const;
    double startValue() const { return start_; }
    double endValue() const;
    // Before 0: the start value; after the end: the last keyframe's value.
    double value(double t) const;
    // The track played over and over; a track of no length holds its start value.
    double repeating(double t) const;

    const QList<Keyframe>& keyframes() const { return frames_; }

private:
    double slopeAt(int boundary) const; // slope at the end of keyframe `boundary - 1`
    double start_;
    QList<Keyframe> frames_;
};

// Keyframes for a point: two tracks sharing the elapsed time.
struct PointTrack {
    KeyframeTrack x, y;
    QPointF value(double t) const { return {x.value(t), y.value(t)}; }
    double duration() const { return std::max(x.duration(), y.duration()); }
};

} // namespace vm
