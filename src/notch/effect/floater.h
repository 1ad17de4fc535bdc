#pragma once

// One animated emoji glyph of a pour or a splash, and its motion as a pure function of time.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>

namespace vm {

// Where the effect's random values come from; tests seed it, the app uses the system's.
class EffectRandom {
public:
    virtual ~EffectRandom() = default;
    // Uniform over the closed range [lo, hi].
    virtual int integer(int lo, int hi) = 0;
    // Uniform over [lo, hi].
    virtual double number(double lo, double hi) = 0;

    bool coin() { return integer(0, 1) == 1; }
    static EffectRandom& system();
};

// A reproducible source.
class SeededRandom : public EffectRandom {
public:
    explicit SeededRandom(std::uint32_t seed);
    ~SeededRandom() override;
    int integer(int lo, int hi) override;
    double number(double lo, double hi) override;

private:
    struct Generator;
    Generator* g_;
};

struct Floater {
    QUuid id;
    QString character;
    QPointF start;   // the glyph's centre at rest (splash: screen coordinates, y down)
    QSizeF travel;   // displacement at the end of the flight (positive height: down)
    double sway = 0; // sideways swing added over the first third, taken off over the second
    double spin = 0; // degrees reached at the end
    double size = 0; // font size, points
    QColor tint;     // the heart's colour (only for "❤️")
    double delay = 0;    // seconds from first showing to the start of the flight
    double duration = 0; // seconds of flight

    static const QString heart; // "❤️", drawn as a tinted heart symbol
    bool isHeart() const { return character == heart; }

    // Floater `index` of a pour of `character`.
    static Floater pour(int index, const QString& character, EffectRandom& random);
    // Floater `index` of a splash of `characters` on a screen of `screen` size.
    static Floater splash(int index, const QStringList& characters, QSizeF screen, EffectRandom& random);
};

// The animated values of one glyph: scale about the centre, then rotation, then offset, then
// opacity.
struct GlyphMotion {
    QPointF offset;
    double scale = 0.4;
    double angle = 0;   // degrees
    double opacity = 0; // 0 before and after the flight
};

// The motion `t` seconds after the glyph was first shown (its flight starts after `delay`).
GlyphMotion motion(const Floater& floater, double t);

// The two or three floaters of one pour.
QList<Floater> pourFloaters(const QString& character, EffectRandom& random);
// The floaters of one splash: 18 for one emoji, else 8 per emoji within [18, 60].
QList<Floater> splashFloaters(const QStringList& characters, QSizeF screen, EffectRandom& random);
int splashCount(int characters);
// Seconds until the last floater has finished (largest delay + duration; 0 for none).
double splashLength(const QList<Floater>& floaters);

} // namespace vm
