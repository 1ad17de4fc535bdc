/*
 * Turns a time into the position, size, opacity and turn of the items in the story scenes.
 * Repeating motion takes the fractional part of time over a period, one-off changes go through a
 * clamped ramp, and entrances use a spring. The whispers functions share one timeline through
 * their constants: the strip grows from 0.6 to 1.2 s, the line passes from 1.2 to 7.8, the notch
 * opens from 7.9 to 8.6 and the conversation's lines follow from about 9.31, so moving one stage
 * means moving its neighbours.
 */
#include "onboarding/scenes/scene_motion.h"
#include "model/wave.h"

#include "model/constants.h"
#include "kit/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vm::scene {
namespace {

double fraction(double x) {
    return x - std::floor(x);
}

// A shown item springs from 0 to 1, starting `since` seconds ago.
double springIn(double since, double response, double damping) {
    if (since <= 0)
        return 0;
    return SpringMotion{0, 0, 1, Spring{response, damping, 0}}.value(since);
}

} // namespace

QPointF pipAnchor(QSizeF size) {
    return {0.27 * size.width(), size.height() - 54};
}
QPointF bunAnchor(QSizeF size) {
    return {0.73 * size.width(), size.height() - 54};
}
double pipBob(double t) {
    return 3 * waveSin(2.4, t);
}
double bunBob(double t) {
    return 3 * waveSin(2.4, t, 2.4 * 1.3);
}

QString face(Slide slide, bool bun, double e) {
    const QString happy = QStringLiteral("happy"), love = QStringLiteral("love");
    switch (slide) {
    case Slide::love:
    case Slide::emoji: return bun ? love : happy;
    case Slide::whispers: return bun && e > 8.9 ? love : happy;
    case Slide::mood:
    case Slide::seconds: return love;
    case Slide::together: return happy;
    }
    return happy;
}

double smoothstep(double x) {
    // The clamp makes the ends exactly 0 and 1; the whispers painter compares with both to tell a
    // still notch.
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

double heartbeatScale(double t) {
    // Negative half-waves are cut, so the heart rests at 1 between beats. Its repaint box allows
    // for a scale of 1.2; keep the peak within that.
    return 1 + 0.18 * std::max(0.0, waveSin(4.8, t));
}

Sprite loveFlyingHeart(double e, QSizeF size) {
    const double c = fraction(e / loveLoop);
    const double p = std::min(c / 0.34, 1.0);
    const QPointF pip = pipAnchor(size);
    const double y0 = pip.y() - 40;
    Sprite s;
    s.opacity = c < 0.34 ? 1 : 0;
    s.scale = 1 - 0.5 * p;
    s.centre = {pip.x() + (size.width() / 2 - pip.x()) * p,
                y0 - (y0 - 16) * p - 20 * std::sin(std::numbers::pi * p)};
    return s;
}

double lovePouringPoints(int n) {
    return (n % 3) * 5 + 11;
}

Sprite lovePouringHeart(int n, double e, QSizeF size) {
    const double c = fraction(e / loveLoop);
    // Heart n starts at c = 0.42 + 0.06 n: n = 0 runs from 0.42 to 0.82 of the loop.
    const double q = std::max(0.0, (c - 0.42 - 0.06 * n) / 0.4);
    const QPointF bun = bunAnchor(size);
    const double mid = size.width() / 2;
    Sprite s;
    s.opacity = q > 0 && q < 1 ? 1 - 0.5 * q : 0;
    s.rotation = 12.0 * (n - 2);
    s.centre = {mid + 9.0 * (n - 2) + std::sqrt(q) * (bun.x() - mid), 30 + (bun.y() - 70) * q * q};
    return s;
}

WhisperNotch whispersNotch(double e) {
    const double g = smoothstep((e - 0.6) / 0.6);
    const double o = smoothstep((e - 7.9) / 0.7);
    return {206 + 30 * o, 104 * o + (28 + 22 * g) * (1 - o), 13 + 5 * o, g, o};
}

double whisperLineOffset(double e) {
    const double v = (e - 1.2) / 6.6;
    return v < 0 ? 190 : 190 - 440 * std::min(v, 1.0);
}

int conversationLinesShown(double e) {
    const double n = 3.6 * (e - 8.7) / 2.2;
    return std::clamp(static_cast<int>(std::floor(n)), 0, 3);
}

double conversationLineAppearance(int k, double e) {
    // Line k shows once 3.6 (e − 8.7) / 2.2 reaches k + 1.
    const double shownAt = 8.7 + (k + 1) * 2.2 / 3.6;
    return springIn(e - shownAt, 0.35, 0.7);
}

QString pouringEmoji(int i) {
    static const QString list[emojiCount] = {
        QStringLiteral("\u2764\uFE0F"), QStringLiteral("💋"), QStringLiteral("🥰"),
        QStringLiteral("\u2764\uFE0F"), QStringLiteral("💋"), QStringLiteral("😘"),
        QStringLiteral("\u2764\uFE0F"), QStringLiteral("🥰"), QStringLiteral("💋")};
    return list[std::clamp(i, 0, emojiCount - 1)];
}

double pouringEmojiPoints(int i) {
    return (i % 3) * 5 + 13;
}

Sprite emojiPour(int i, double t, QSizeF size) {
    // The 0.37 s offsets stagger the items; each has faded out when its phase wraps, hiding the
    // jump back to the notch.
    const double c = fraction((t + 0.37 * i) / 2.2);
    Sprite s;
    s.rotation = 18 * waveSin(2, t, i);
    s.opacity = 1 - c;
    s.centre = {size.width() / 2 + 70 * std::sin(1.7 * i) * c, 26 + 120 * c};
    return s;
}

int moodIndex(double t) {
    const auto n = static_cast<qint64>(std::floor(t / 1.8));
    // The second modulo keeps negative times in range: t = -1 gives n = -1, then index 2.
    return static_cast<int>(((n % 3) + 3) % 3);
}

QString moodEmoji(int index) {
    static const QString list[3] = {QStringLiteral("🥺"), QStringLiteral("🍕"), QStringLiteral("😴")};
    // Wraps because the mood painter asks for the index before the current one, which is -1 at
    // index 0.
    return list[((index % 3) + 3) % 3];
}

double moodEntrance(double t) {
    // The period must match moodIndex's 1.8 s, so that the spring restarts just as the mood
    // changes.
    return springIn(t - 1.8 * std::floor(t / 1.8), 0.35, 0.6);
}

qint64 secondsCounter(double t) {
    const auto whole = static_cast<qint64>(std::floor(t));
    // Repeats every 100000 s and keeps nine digits: t = 250000.7 gives 50000 + 115235000 =
    // 115285000.
    return ((whole % 100000) + 100000) % 100000 + 115235000;
}

} // namespace vm::scene
