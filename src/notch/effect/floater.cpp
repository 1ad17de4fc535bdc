/*
 * Draws a glyph's random values once, when it is made, and from then on works out its offset,
 * scale, angle and opacity from the elapsed time alone. The list builders choose the number of
 * glyphs and stagger them by index. motion() changes nothing, so frames may be skipped or repeated
 * freely. With a seeded source the order of the random calls is part of the result: adding or
 * moving one changes the values drawn after it.
 */
#include "notch/effect/floater.h"

#include "model/constants.h"
#include "kit/animation.h"

#include <QRandomGenerator>

#include <algorithm>

namespace vm {

namespace {

class SystemRandom : public EffectRandom {
public:
    int integer(int lo, int hi) override {
        // bounded() excludes its argument, hence the + 1: for -24 to 24 it draws 0 to 48, and
        // adding lo gives both ends. hi must not be below lo.
        return lo + static_cast<int>(QRandomGenerator::global()->bounded(static_cast<quint32>(hi - lo + 1)));
    }
    double number(double lo, double hi) override {
        return lo + QRandomGenerator::global()->generateDouble() * (hi - lo);
    }
};

} // namespace

EffectRandom& EffectRandom::system() {
    static SystemRandom random;
    return random;
}

struct SeededRandom::Generator {
    QRandomGenerator rng;
};

SeededRandom::SeededRandom(std::uint32_t seed) : g_(new Generator{QRandomGenerator(seed)}) {}
// Defined here because Generator is a complete type only in this file.
SeededRandom::~SeededRandom() { delete g_; }

int SeededRandom::integer(int lo, int hi) {
    return lo + static_cast<int>(g_->rng.bounded(static_cast<quint32>(hi - lo + 1)));
}

double SeededRandom::number(double lo, double hi) { return lo + g_->rng.generateDouble() * (hi - lo); }

// isHeart() compares the whole string, so a bare U+2764 without the selector is not treated as a
// heart. normalizeHearts writes exactly this pair.
const QString Floater::heart = QStringLiteral("\u2764\uFE0F");

Floater Floater::pour(int index, const QString& character, EffectRandom& random) {
    Floater f;
    f.id = QUuid::createUuid();
    f.character = character;
    f.start = {0, 0};
    // Two separate statements fix the order of the draws; as arguments of one call their order
    // would be unspecified.
    const int dx = random.integer(-24, 24);
    const int dy = random.integer(100, 130);
    f.travel = QSizeF(dx, dy);
    f.sway = random.number(6, 8) * (random.coin() ? -1 : 1);
    f.spin = random.number(-14, 14);
    f.size = f.isHeart() ? random.number(14, 20) : random.number(17, 25);
    f.tint = random.coin() ? Palette::pink() : Palette::blush();
    // The third glyph starts at 0.5 s and flies 1.5 s, ending exactly at EmojiEffect::pourLength
    // (2 s). A longer delay or flight would be cut off unless that constant grows too.
    f.delay = index * 0.25;
    f.duration = 1.5;
    return f;
}

Floater Floater::splash(int index, const QStringList& characters, QSizeF screen, EffectRandom& random) {
    Floater f;
    f.id = QUuid::createUuid();
    // The list must not be empty, or the remainder divides by zero; splashFloaters makes no glyphs
    // for an empty list. Three emojis give 24 glyphs, so each appears eight times.
    f.character = characters.at(index % characters.size());
    // A screen narrower than the two 40-point margins has no range to draw from: centre the glyph.
    const double w = screen.width();
    const double x = w >= 80 ? random.number(40, w - 40) : w / 2;
    // Starts 30 points below the bottom edge; the negative height in travel carries it up.
    f.start = {x, screen.height() + 30};
    const int dx = random.integer(-40, 40);
    const int dy = random.integer(320, 400);
    f.travel = QSizeF(dx, -dy);
    f.sway = random.number(10, 20) * (random.coin() ? -1 : 1);
    f.spin = random.number(-20, 20);
    f.size = random.number(14, 32);
    switch (random.integer(0, 2)) {
    case 0:
        f.tint = Palette::pink();
        break;
    case 1:
        f.tint = Palette::blush();
        break;
    default:
        f.tint = Qt::white;
        break;
    }
    f.delay = index * 0.08;
    f.duration = 3.0;
    return f;
}

GlyphMotion motion(const Floater& f, double t) {
    const double flight = t - f.delay;
    if (flight <= 0)
        return {};
    const double d = f.duration;
    const double third = d / 3;
    const double w = f.travel.width(), h = f.travel.height();
    // Built per call: a handful of keyframes is cheaper than caching them per glyph.
    KeyframeTrack x, y, scale(0.4), angle, opacity;
    // With w = 24, sway = 6 and a flight of 1.5 s, x passes 13.92 at 0.5 s and 9.84 at 1 s, and
    // ends at 24: the swing never shifts the end point.
    x.cubic(0.33 * w + f.sway, third).cubic(0.66 * w - f.sway, third).cubic(w, third);
    y.cubic(0.33 * h, third).cubic(0.66 * h, third).cubic(h, third);
    scale.spring(1.0, d * 0.25, springWithDurationBounce(0.5, 0.3));
    angle.cubic(f.spin, d);
    // The three shares add up to the whole flight. Over 3 s the glyph fades in until 0.36 s, holds
    // until 1.86 s and is gone at 3 s.
    opacity.linear(1.0, d * 0.12).linear(1.0, d * 0.5).linear(0.0, d * 0.38);
    GlyphMotion m;
    m.offset = {x.value(flight), y.value(flight)};
    m.scale = scale.value(flight);
    m.angle = angle.value(flight);
    m.opacity = flight >= d ? 0.0 : std::clamp(opacity.value(flight), 0.0, 1.0);
    return m;
}

QList<Floater> pourFloaters(const QString& character, EffectRandom& random) {
    const int n = 2 + random.integer(0, 1);
    QList<Floater> out;
    for (int i = 0; i < n; ++i)
        out << Floater::pour(i, character, random);
    return out;
}

int splashCount(int characters) {
    if (characters <= 0)
        return 0;
    if (characters == 1)
        return 18;
    // Two emojis would give 16 and are raised to 18, five give 40, and eight would give 64 and are
    // cut to 60.
    return std::clamp(8 * characters, 18, 60);
}

QList<Floater> splashFloaters(const QStringList& characters, QSizeF screen, EffectRandom& random) {
    QList<Floater> out;
    const int n = splashCount(static_cast<int>(characters.size()));
    for (int i = 0; i < n; ++i)
        out << Floater::splash(i, characters, screen, random);
    return out;
}

double splashLength(const QList<Floater>& floaters) {
    double end = 0;
    // Takes the largest end, so the list need not be sorted. For 18 splash glyphs the last delay
    // is 17 · 0.08 = 1.36 s, which gives 4.36 s.
    for (const Floater& f : floaters)
        end = std::max(end, f.delay + f.duration);
    return end;
}

} // namespace vm
