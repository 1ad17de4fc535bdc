#include "pet/playground.h"
#include "model/wave.h"

#include "model/constants.h"
#include "kit/fonts.h"
#include "kit/shapes.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vm {
namespace {

constexpr double pi = std::numbers::pi;
constexpr int starCount = 9;

QStringList glyphsFor(PetCare care, PetKind kind) {
    switch (care) {
    case PetCare::feed:
        return {kind == PetKind::cat ? QStringLiteral("🐟") : QStringLiteral("🦴"), QStringLiteral("😋")};
    case PetCare::pet:
        return {QStringLiteral("💕"), QStringLiteral("💗"), QStringLiteral("💞")};
    case PetCare::play:
        return {QStringLiteral("✨"), QStringLiteral("💛")};
    case PetCare::trick:
        return {QStringLiteral("⭐️"), QStringLiteral("✨"), QStringLiteral("🌟")};
    }
    return {};
}

QRectF centred(QPointF c, double w, double h) {
    return {c.x() - w / 2, c.y() - h / 2, w, h};
}

void fillEllipse(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath path;
    path.addEllipse(r);
    p.fillPath(path, c);
}

// A glyph centred on `at`, scaled about its centre.
void drawGlyph(QPainter& p, const QString& text, const QFont& font, QPointF at, double opacity, double scale,
               const QColor& color = Qt::white) {
    if (opacity <= 0)
        return;
    p.save();
    p.translate(at);
    p.scale(scale, scale);
    p.setOpacity(p.opacity() * opacity);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(-40, -20, 80, 40), Qt::AlignCenter, text);
    p.restore();
}

} // namespace

QPointF PlaygroundFrame::starAt(int i) {
    return {static_cast<double>((53 * i) % 200 - 100), static_cast<double>((37 * i) % 90 - 100)};
}

bool PlaygroundFrame::isIdle() const {
    // The happy face of an answer lasts 2.5 s, longer than its motion and its glyphs.
    return age >= 2.5 && particles.isEmpty();
}

namespace {

// What moves in an idle frame, each in its own square (scene points from the top-left corner):
// the pet, the clouds by day or the stars by night, and the sleep mark.
QRectF petSquare(const PlaygroundFrame& f) {
    return f.pet.drawnBounds().translated(petOrigin(f));
}
QRectF cloudSquare(QPointF centre, double w, double h) {
    const double half = PlaygroundFrame::sceneSide / 2;
    return centred(centre + QPointF(half, half), w, h).adjusted(-1, -1, 1, 1);
}
QRectF starSquare(int i) {
    return cloudSquare(PlaygroundFrame::starAt(i), 2.5, 2.5);
}
QRectF sleepMarkSquare(const PlaygroundFrame::Glyph& g) {
    return cloudSquare(g.at, 24, 24);
}

// Star and sleep mark opacities closer than this look the same (10 of 255 levels on a tiny mark).
constexpr double faint = 0.04;

} // namespace

bool looksDifferent(const PlaygroundFrame& a, const PlaygroundFrame& b, double ratio, bool withTail) {
    if (!a.isIdle() || !b.isIdle() || a.night != b.night || a.bowlHasFood != b.bowlHasFood ||
        a.feeling != b.feeling || a.toyGlyph != b.toyGlyph || a.toy != b.toy || a.petCentre != b.petCentre ||
        a.starOpacity.size() != b.starOpacity.size() || a.sleepMark.has_value() != b.sleepMark.has_value())
        return true;
    const PetDrawing::Motion pet = a.pet.motion(b.pet, ratio);
    if (pet.body >= 1 || (withTail && pet.tail >= 1))
        return true;
    const auto moved = [ratio](QPointF p, QPointF q) {
        return std::max(std::abs(p.x() - q.x()), std::abs(p.y() - q.y())) * ratio >= 1;
    };
    if (!a.night && (moved(a.cloud1, b.cloud1) || moved(a.cloud2, b.cloud2)))
        return true;
    for (int i = 0; i < a.starOpacity.size(); ++i)
        if (std::abs(a.starOpacity[i] - b.starOpacity[i]) >= faint)
            return true;
    return a.sleepMark && (moved(a.sleepMark->at, b.sleepMark->at) ||
                           std::abs(a.sleepMark->opacity - b.sleepMark->opacity) >= faint);
}

QRegion changedArea(const PlaygroundFrame& a, const PlaygroundFrame& b) {
    const double side = PlaygroundFrame::sceneSide;
    if (!a.isIdle() || !b.isIdle() || a.night != b.night || a.bowlHasFood != b.bowlHasFood ||
        a.toyGlyph != b.toyGlyph || a.toy != b.toy)
        return QRegion(0, 0, static_cast<int>(side), static_cast<int>(side));
    QRegion area;
    const auto add = [&area](const QRectF& r) { area += r.toAlignedRect(); };
    for (const PlaygroundFrame* f : {&a, &b}) {
        add(petSquare(*f));
        if (f->night) {
            for (int i = 0; i < f->starOpacity.size(); ++i)
                add(starSquare(i));
        } else {
            add(cloudSquare(f->cloud1, 46, 14));
            add(cloudSquare(f->cloud2, 30, 10));
        }
        if (f->sleepMark)
            add(sleepMarkSquare(*f->sleepMark));
    }
    return area;
}

double nextVisibleChange(const Pet& pet, const PlaygroundFrame& from, double ratio, double frame, double horizon,
                         bool withTail, const QTimeZone& zone) {
    for (double t = from.t + frame; t < from.t + horizon; t += frame)
        if (looksDifferent(from, playgroundFrame(pet, Date{t}, std::nullopt, 0, zone), ratio, withTail))
            return t;
    return from.t + horizon;
}

QPointF petOrigin(const PlaygroundFrame& f) {
    const double half = PlaygroundFrame::sceneSide / 2;
    return f.petCentre + QPointF(half - f.pet.size / 2, half - f.pet.size / 2);
}

QRectF tailArea(const PlaygroundFrame& f) {
    return f.pet.tailArea().translated(petOrigin(f));
}

double trickEase(double h) {
    return h < 0.5 ? 2 * h * h : 1 - (2 - 2 * h) * (2 - 2 * h) / 2;
}

QTransform spinInDepth(double degrees, double distance) {
    // Qt's own turn about the y axis fixes the viewer's distance; this one is built by hand so the
    // perspective matches the figure's size. A point (x, y) turns to depth z = -x sin a, and the
    // projection divides by w = 1 - z / distance.
    const double a = degrees * pi / 180;
    return QTransform(std::cos(a), 0, std::sin(a) / distance, 0, 1, 0, 0, 0, 1);
}

PlaygroundFrame playgroundFrame(const Pet& pet, Date now, std::optional<PetReaction> reaction, int trick,
                                const QTimeZone& zone) {
    PlaygroundFrame f;
    f.feeling = pet.feeling(now, zone);
    const bool sleeping = f.feeling == PetFeeling::sleeping;
    f.night = sleeping;
    f.t = now.seconds;
    f.age = reaction ? now.since(reaction->at) : PlaygroundFrame::noReaction;
    const double a = f.age;
    f.food = pet.foodLevel(now);
    f.bowlHasFood = f.food > Pet::lowLevel;

    const PetKind kind = pet.adoption.kind;
    f.pet.kind = kind;
    f.pet.look = pet.look;
    f.pet.feeling = (reaction && a < 2.5 && !sleeping) ? PetFeeling::happy : f.feeling;
    f.pet.stage = petStage(daysBetween(pet.adoption.adoptedAt, now, zone));
    f.pet.time = f.t;
    f.pet.size = PlaygroundFrame::petSize;

    f.cloud1 = {-60 + 6 * waveSin(0.2, f.t), -72};
    f.cloud2 = {-30 + 4 * waveSin(0.3, f.t), -86};
    if (f.night)
        for (int i = 0; i < starCount; ++i)
            f.starOpacity.append(std::abs(waveSin(0.8, f.t, i)) * 0.5 + 0.4);

    // Motion by the reaction's care.
    if (reaction) {
        switch (reaction->care) {
        case PetCare::feed:
        case PetCare::play:
            if (a < 0.6)
                f.hop = 16 * std::sin(pi * a / 0.6);
            break;
        case PetCare::pet:
            if (a < 1)
                f.turn = (1 - a) * 6 * std::sin(30 * a);
            break;
        case PetCare::trick: {
            const double h = std::min(a / 0.9, 1.0);
            switch (((trick % 3) + 3) % 3) {
            case 0:
                f.spin = trickEase(h) * 360;
                break;
            case 1:
                f.jump = 46 * std::sin(pi * h);
                break;
            default:
                f.turn = trickEase(h) * 360;
                f.side = 30 * std::sin(pi * h);
                break;
            }
            break;
        }
        }
    }
    // The pet stands 34 points below the centre: applied here once, so a grown pet's paws stay
    // inside the clipped square.
    f.petCentre = {f.side, -f.hop - f.jump + PlaygroundFrame::petDrop};

    f.toyGlyph = kind == PetKind::cat ? QStringLiteral("🧶") : QStringLiteral("🎾");
    const double s = a < 0.6 ? std::sin(pi * a / 0.6) : 0;
    const double x = (reaction && reaction->care == PetCare::play) ? 88 - 40 * s : 88;
    f.toy = {x, 92 - 30 * s};

    if (reaction && a < 1.6) {
        const QStringList glyphs = glyphsFor(reaction->care, kind);
        const int n = static_cast<int>(glyphs.size());
        for (int i = 0; i < n; ++i) {
            const double p = std::clamp((a - 0.15 * i) / 1.3, 0.0, 1.0);
            f.particles.append(
                {glyphs[i], QPointF((i - n / 2) * 26.0, -10 - 70 * p), p == 0 ? 0 : 1 - p, 0.6 + 0.5 * p});
        }
    }
    if (sleeping) {
        const double m = std::fmod(f.t, 3.0);
        f.sleepMark = PlaygroundFrame::Glyph{QStringLiteral("z"),
                                             QPointF(30 + 6 * waveSin(1, f.t), -14 - 8 * m), 1 - m / 3, 1};
    }
    return f;
}

void PlaygroundPainter::paintBackground(QPainter& p, bool night, bool bowlHasFood) {
    const double side = PlaygroundFrame::sceneSide;
    QLinearGradient sky(0, 0, 0, side);
    sky.setColorAt(0, night ? QColor(27, 35, 64) : QColor(191, 227, 255));
    sky.setColorAt(1, night ? QColor(43, 35, 80) : QColor(255, 227, 236));
    p.fillRect(QRectF(0, 0, side, side), sky);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(side / 2, side / 2);
    fillEllipse(p, centred({0, 108}, 340, 120), night ? QColor(46, 90, 69) : QColor(158, 219, 154));
    fillEllipse(p, centred({-90, 100}, 200, 60), night ? QColor(41, 80, 61) : QColor(139, 208, 138));
    p.fillPath(capsule(centred({72, 66}, 52, 18)), QColor(181, 155, 219));
    p.fillPath(capsule(centred({72, 63}, 40, 10)), QColor(217, 200, 242));
    // The bowl: food over it only while the food is above the low level; square top corners.
    if (bowlHasFood)
        fillEllipse(p, centred({-78, 77}, 26, 9), QColor(201, 139, 91));
    const QRectF bowl = centred({-78, 82}, 32, 13);
    QPainterPath bottomRounded = continuousRoundedRect(bowl.adjusted(0, -10, 0, 0), 10);
    QPainterPath clip;
    clip.addRect(bowl);
    p.fillPath(bottomRounded.intersected(clip), Palette::pink());
    p.restore();
}

QImage& PlaygroundPainter::background(bool night, bool bowlHasFood, double pixelRatio) {
    const qint64 key = static_cast<qint64>(std::lround(pixelRatio * 100)) * 4 + (night ? 1 : 0) + (bowlHasFood ? 2 : 0);
    auto it = cache_.find(key);
    if (it != cache_.end())
        return *it;
    const int px = static_cast<int>(std::ceil(PlaygroundFrame::sceneSide * pixelRatio));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (cornerRadius_ > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        const double side = PlaygroundFrame::sceneSide;
        p.setClipPath(continuousRoundedRect(QRectF(0, 0, side, side), cornerRadius_));
    }
    paintBackground(p, night, bowlHasFood);
    p.end();
    if (backdrop_.isValid()) {
        // Laid over the backdrop as a frame would lay it, once: the same pixels, all opaque.
        QImage opaque(px, px, QImage::Format_ARGB32_Premultiplied);
        opaque.setDevicePixelRatio(pixelRatio);
        opaque.fill(backdrop_);
        QPainter o(&opaque);
        o.drawImage(QPointF(0, 0), image);
        o.end();
        image = opaque;
    }
    ++built_;
    return *cache_.insert(key, image);
}

void PlaygroundPainter::setBackdrop(const QColor& colour) {
    const QColor opaque = colour.isValid() && colour.alpha() == 255 ? colour : QColor();
    if (opaque == backdrop_)
        return;
    backdrop_ = opaque;
    cache_.clear();
}

void PlaygroundPainter::setCornerRadius(double radius) {
    if (radius == cornerRadius_)
        return;
    cornerRadius_ = radius;
    cache_.clear();
}

void PlaygroundPainter::paint(QPainter& p, const PlaygroundFrame& f, const QRectF* visible,
                              const PlaygroundFrame* body) {
    const double half = PlaygroundFrame::sceneSide / 2;
    // Whether a part's box (from the scene's centre) reaches into the visible area.
    const auto shows = [&](const QRectF& r) {
        return !visible || visible->intersects(r.translated(half, half).adjusted(-1, -1, 1, 1));
    };
    const QTransform world = p.combinedTransform();
    const double ratio = p.device()->devicePixelRatioF() * std::hypot(world.m11(), world.m12());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn unscaled where it can be: a plain copy of the pixels, not a textured fill; laid over
    // the backdrop already, copied as it is.
    if (backdrop_.isValid())
        p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), background(f.night, f.bowlHasFood, ratio));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.translate(half, half);

    // The scenery lies behind the hills and the bowl in the scene's order; it never reaches down
    // to them, so drawing it over the kept background gives the same picture.
    if (f.night) {
        for (int i = 0; i < f.starOpacity.size(); ++i) {
            const QRectF star = centred(PlaygroundFrame::starAt(i), 2.5, 2.5);
            if (!shows(star))
                continue;
            QColor colour(Qt::white);
            colour.setAlphaF(static_cast<float>(f.starOpacity[i]));
            fillEllipse(p, star, colour);
        }
        if (const QRectF moon = centred({78, -82}, 26, 26); shows(moon))
            fillEllipse(p, moon, QColor(255, 243, 196));
    } else {
        if (const QRectF sun = centred({78, -80}, 30, 30); shows(sun))
            fillEllipse(p, sun, QColor(255, 214, 92));
        if (const QRectF cloud = centred(f.cloud1, 46, 14); shows(cloud))
            p.fillPath(capsule(cloud), QColor(255, 255, 255, 217));
        if (const QRectF cloud = centred(f.cloud2, 30, 10); shows(cloud))
            p.fillPath(capsule(cloud), QColor(255, 255, 255, 179));
    }

    // The toy, a colour emoji (decoded from its bitmap on every draw): drawn once and kept.
    if (shows(QRectF(f.toy - QPointF(40, 20), QSizeF(80, 40))))
        toyLayer_.draw(p, f.toy - QPointF(40, 20), QSizeF(80, 40), f.toyGlyph, [&](QPainter& l) {
            drawGlyph(l, f.toyGlyph, notchFont(18), QPointF(40, 20), 1, 1);
        });

    p.save();
    p.translate(f.petCentre);
    p.rotate(f.turn);
    if (f.spin != 0)
        p.setWorldTransform(spinInDepth(f.spin, f.pet.size), true);
    p.translate(-f.pet.size / 2, -f.pet.size / 2);
    // Placed by a plain move (no turn or spin), the visible area is the pet's in its own square.
    if (visible && f.turn == 0 && f.spin == 0) {
        const QRectF inPet = visible->translated(-half - f.petCentre.x() + f.pet.size / 2,
                                                 -half - f.petCentre.y() + f.pet.size / 2);
        if (body && body->petCentre == f.petCentre && body->turn == 0 && body->spin == 0)
            bodyLayer_.paintTail(p, f.pet, body->pet, inPet);
        else
            f.pet.paint(p, &inPet);
    } else {
        f.pet.paint(p);
    }
    p.restore();

    const QFont glyphFont = notchFont(18);
    for (const auto& g : f.particles)
        drawGlyph(p, g.text, glyphFont, g.at, g.opacity, g.scale);
    if (f.sleepMark && shows(centred(f.sleepMark->at, 24, 24)))
        drawGlyph(p, f.sleepMark->text, notchFont(13, QFont::Bold, FontDesign::rounded), f.sleepMark->at,
                  f.sleepMark->opacity, 1, QColor(255, 255, 255, 179));
    p.restore();
}

} // namespace vm
