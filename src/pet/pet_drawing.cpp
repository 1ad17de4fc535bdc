#include "pet/pet_drawing.h"
#include "model/wave.h"

#include "model/constants.h"
#include "kit/shapes.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace vm {
namespace {

const QColor ink(58, 43, 43);
const QColor rose(255, 143, 163);
const QColor innerEar(255, 179, 194);
const QColor tearColor(142, 201, 255);
const QColor tongue(255, 122, 147);
const QColor plaster(243, 211, 176);
const QColor plasterEdge(217, 180, 140);
const QColor scarfBand(255, 90, 110);
const QColor scarfEnd(232, 68, 89);
const QColor capCrown(91, 141, 239);
const QColor capBrim(63, 111, 214);
const QColor petal(255, 214, 224);
const QColor flowerCentre(255, 201, 77);

// A frame of w × h centred on the origin.
QRectF box(double w, double h) {
    return {-w / 2, -h / 2, w, h};
}

// Tail wag speed by feeling (radians per second): still while sick or asleep, fast when happy.
double wagSpeed(PetFeeling feeling) {
    switch (feeling) {
    case PetFeeling::sick:
    case PetFeeling::sleeping:
        return 0;
    case PetFeeling::happy:
        return 9.0;
    default:
        return 3.5;
    }
}

// The moving parts' angles (degrees) at a time.
double wagAngle(PetFeeling feeling, double time) {
    return 14 * waveSin(wagSpeed(feeling), time);
}
double headTilt(PetFeeling feeling, double time) {
    return feeling == PetFeeling::lonely ? -6.0 : 3 * waveSin(0.9, time);
}
double dogEarSwing(double time) {
    return 4 * waveSin(2.2, time);
}
bool eyesCanBlink(PetFeeling feeling) {
    return feeling != PetFeeling::sick && feeling != PetFeeling::recovering && feeling != PetFeeling::sleeping;
}

// Draws in design units with every colour passed through the sick pet's dimming. Colours are
// dimmed one by one rather than the finished picture: the figure is made of flat fills, so the
// result is the same and needs no offscreen layer per frame.
class Canvas {
public:
    // `visible`: the device area a part must reach into to be drawn (none: all are drawn).
    Canvas(QPainter& p, double saturation, std::optional<QRectF> visible = std::nullopt)
        : p_(p), saturation_(saturation), visible_(visible) {}

    QPainter& painter() { return p_; }

    QColor tone(QColor c, double opacity = 1) const {
        if (saturation_ != 1) {
            const double lum = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
            auto ch = [&](double v) {
                return static_cast<float>(std::clamp(lum + saturation_ * (v - lum), 0.0, 1.0));
            };
            c = QColor::fromRgbF(ch(c.redF()), ch(c.greenF()), ch(c.blueF()), c.alphaF());
        }
        c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
        return c;
    }
    void fill(const QPainterPath& path, const QColor& c, double opacity = 1) {
        if (!reaches(path, 0))
            return;
        p_.fillPath(path, tone(c, opacity));
    }
    void stroke(const QPainterPath& path, const QColor& c, double width, bool round, double opacity = 1) {
        if (!reaches(path, width)) // a mitred corner reaches out up to the width
            return;
        QPen pen(tone(c, opacity), width, Qt::SolidLine, round ? Qt::RoundCap : Qt::FlatCap, Qt::MiterJoin);
        p_.strokePath(path, pen);
    }
    void ellipse(const QRectF& r, const QColor& c, double opacity = 1) {
        QPainterPath path;
        path.addEllipse(r);
        fill(path, c, opacity);
    }

private:
    // Whether the path (grown by `margin` for a stroke, and a device pixel for smoothing) reaches
    // into the visible area.
    bool reaches(const QPainterPath& path, double margin) const {
        if (!visible_)
            return true;
        const QRectF bounds = path.controlPointRect().adjusted(-margin, -margin, margin, margin);
        return p_.deviceTransform().mapRect(bounds).adjusted(-1, -1, 1, 1).intersects(*visible_);
    }

    QPainter& p_;
    double saturation_;
    std::optional<QRectF> visible_;
};

// Runs `draw` with the origin at `centre`, turned by `degrees` about `pivot` (given from the
// centre): first rotated in its own frame, then placed.
template <class Draw>
void placed(QPainter& p, QPointF centre, double degrees, QPointF pivot, Draw draw) {
    p.save();
    p.translate(centre);
    if (degrees != 0) {
        p.translate(pivot);
        p.rotate(degrees);
        p.translate(-pivot);
    }
    draw();
    p.restore();
}
template <class Draw>
void placed(QPainter& p, QPointF centre, double degrees, Draw draw) {
    placed(p, centre, degrees, QPointF(), draw);
}

// The head's parts in their own 100 × 100 square laid over the design square.
void paintHead(const PetDrawing& d, Canvas& c, const CoatColors& coat) {
    const PetKind kind = d.kind;
    const PetFeeling feeling = d.feeling;
    const PetStage stage = d.stage;
    const PetLook& look = d.look;
    const double time = d.time;
    QPainter& p = c.painter();
    const bool cat = kind == PetKind::cat;
    const bool sick = feeling == PetFeeling::sick;

    // Ears.
    for (int s : {-1, 1}) {
        if (cat) {
            const double lean = (sick || feeling == PetFeeling::lonely) ? 28 : 14;
            placed(p, {50 + 19.0 * s, 22}, s * lean, [&] {
                c.fill(petTriangle(box(22, 24)), coat.body);
                c.fill(petTriangle(box(11, 12).translated(0, 4)), innerEar);
            });
        } else {
            placed(p, {50 + 29.0 * s, 44}, s * (14 + dogEarSwing(time)),
                   [&] { c.ellipse(box(18, 32), coat.dark); });
        }
    }
    c.ellipse(QRectF(50 - 31, 44 - 27, 62, 54), coat.body);
    if (!cat)
        c.ellipse(QRectF(50 - 14, 57 - 9.5, 28, 19), coat.light);
    for (int s : {-1, 1})
        c.ellipse(QRectF(50 + 19 * s - 5, 53 - 3, 10, 6), rose, sick ? 0.15 : 0.45);

    // Eyes.
    const bool blinking = d.isBlinking();
    for (int s : {-1, 1}) {
        placed(p, {50 + 11.0 * s, 42}, 0, [&] {
            switch (feeling) {
            case PetFeeling::sick:
            case PetFeeling::recovering:
                c.fill(capsule(box(8, 2.4)), ink);
                return;
            case PetFeeling::sleeping:
                c.stroke(petArc(box(9, 4), false), ink, 2.2, true);
                return;
            default:
                break;
            }
            if (blinking) {
                c.stroke(petArc(box(8, 3), false), ink, 2.2, true);
            } else if (feeling == PetFeeling::happy) {
                c.stroke(petArc(box(9, 5), true), ink, 2.4, true);
            } else {
                c.ellipse(box(7.5, 7.5), ink);
                c.ellipse(box(2.6, 2.6).translated(1.4, -1.4), Qt::white);
            }
        });
    }
    if (feeling == PetFeeling::lonely)
        c.fill(capsule(QRectF(63 - 1.5, 50 - 3, 3, 6)), tearColor);
    if (stage == PetStage::wise) {
        for (int s : {-1, 1}) {
            QPainterPath lens;
            lens.addEllipse(QRectF(50 + 11 * s - 6.5, 42 - 6.5, 13, 13));
            c.stroke(lens, ink, 1.4, false);
        }
        c.fill(capsule(QRectF(50 - 4.5, 42 - 0.7, 9, 1.4)), ink);
    }
    if (cat)
        placed(p, {50, 50}, 180, [&] { c.fill(petTriangle(box(6, 4)), rose); });
    else
        c.ellipse(QRectF(50 - 4.5, 53 - 3, 9, 6), ink);

    // Mouth.
    const double y0 = cat ? 54 : 59;
    switch (feeling) {
    case PetFeeling::sick:
    case PetFeeling::lonely:
        c.stroke(petArc(QRectF(50 - 4, y0 + 2 - 1.5, 8, 3), true), ink, 1.6, true);
        break;
    case PetFeeling::hungry:
        c.ellipse(QRectF(50 - 2.5, y0 + 1 - 2.5, 5, 5), ink);
        break;
    default:
        for (int s : {-1, 1})
            c.stroke(petArc(QRectF(50 + 3 * s - 3, y0 - 1.5, 6, 3), false), ink, 1.6, true);
        if (!cat && feeling == PetFeeling::happy)
            c.fill(capsule(QRectF(50 - 3, y0 + 4 - 3.5, 6, 7)), tongue);
        break;
    }
    if (cat) {
        const QColor whisker = c.tone(ink, 0.45);
        p.setPen(QPen(whisker, 1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(36, 50), QPointF(23, 48));
        p.drawLine(QPointF(36, 53.5), QPointF(23, 55));
        p.drawLine(QPointF(64, 50), QPointF(77, 48));
        p.drawLine(QPointF(64, 53.5), QPointF(77, 55));
    }
    if (sick) {
        placed(p, {64, 28}, -30, [&] {
            const QPainterPath band = continuousRoundedRect(box(14, 6), 2);
            c.fill(band, plaster);
            c.stroke(band, plasterEdge, 0.8, false);
        });
    }

    // Head accessories move with the head.
    switch (look.accessory) {
    case PetAccessory::bow:
        placed(p, {68, 22}, -15, [&] {
            placed(p, {-5.5, 0}, 90, [&] { c.fill(petTriangle(box(10, 10)), Palette::pink()); });
            c.ellipse(box(5, 5), Palette::deepPink());
            placed(p, {5.5, 0}, -90, [&] { c.fill(petTriangle(box(10, 10)), Palette::pink()); });
        });
        break;
    case PetAccessory::flower:
        placed(p, {31, 24}, 0, [&] {
            for (int i = 0; i < 5; ++i)
                placed(p, {0, 0}, i * 72.0, [&] { c.ellipse(box(6, 6).translated(0, -3.5), petal); });
            c.ellipse(box(4, 4), flowerCentre);
        });
        break;
    case PetAccessory::cap:
        placed(p, {50, 19}, 0, [&] {
            c.ellipse(box(34, 18).translated(0, -2), capCrown);
            c.fill(capsule(box(22, 5).translated(12, 5)), capBrim);
        });
        break;
    default:
        break;
    }
}

} // namespace

CoatColors coatColors(PetCoat coat) {
    switch (coat) {
    case PetCoat::peach:
        return {QColor(247, 190, 145), QColor(252, 227, 207), QColor(227, 154, 102)};
    case PetCoat::cream:
        return {QColor(244, 227, 193), QColor(255, 246, 230), QColor(217, 188, 140)};
    case PetCoat::grey:
        return {QColor(195, 200, 210), QColor(238, 240, 244), QColor(154, 160, 173)};
    case PetCoat::choco:
        return {QColor(168, 119, 90), QColor(217, 183, 159), QColor(125, 81, 57)};
    }
    return coatColors(PetCoat::peach);
}

QPainterPath petTriangle(const QRectF& r) {
    const double w = r.width(), h = r.height();
    const QPointF c = r.center();
    QPainterPath path(QPointF(c.x(), r.top()));
    path.quadTo(QPointF(r.right() - 0.1 * w, c.y()), r.bottomRight());
    path.quadTo(QPointF(c.x(), r.bottom() + 0.08 * h), r.bottomLeft());
    path.quadTo(QPointF(r.left() + 0.1 * w, c.y()), QPointF(c.x(), r.top()));
    return path;
}

QPainterPath petArc(const QRectF& r, bool up) {
    const double h = r.height();
    if (up) {
        QPainterPath path(r.bottomLeft());
        path.quadTo(QPointF(r.center().x(), r.top() - h), r.bottomRight());
        return path;
    }
    QPainterPath path(r.topLeft());
    path.quadTo(QPointF(r.center().x(), r.bottom() + h), r.topRight());
    return path;
}

double PetDrawing::stageFactor(PetStage stage) {
    switch (stage) {
    case PetStage::baby:
        return 0.72;
    case PetStage::young:
        return 0.86;
    default:
        return 1.0;
    }
}

double PetDrawing::breathing() const {
    return 1 + 0.025 * waveSin(2.2, time);
}

bool PetDrawing::isBlinking() const {
    return std::fmod(time, 4.3) < 0.13;
}

PetDrawing::Motion PetDrawing::motion(const PetDrawing& o, double pixelRatio) const {
    constexpr double infinite = std::numeric_limits<double>::infinity();
    if (o.kind != kind || o.look != look || o.feeling != feeling || o.stage != stage || o.size != size)
        return {infinite, infinite};
    // Each part's farthest point from what it turns or scales about, in design units: the ear
    // tips (and a cap) some 90 above the feet and 95 from the head's pivot, the cat's tail tip
    // 40 from its root and the dog's 19, a dog's ear tip 16 from its middle.
    const double unit = size / 100 * stageFactor(stage) * pixelRatio;
    const double head = stage == PetStage::baby ? 1.08 : 1.0;
    const double radians = std::numbers::pi / 180;
    double body = std::abs(o.breathing() - breathing()) * 90 +
                  std::abs(headTilt(feeling, o.time) - headTilt(feeling, time)) * radians * 95 * head;
    if (kind == PetKind::dog)
        body += std::abs(dogEarSwing(o.time) - dogEarSwing(time)) * radians * 16 * head;
    if (eyesCanBlink(feeling) && isBlinking() != o.isBlinking())
        body = infinite;
    const double tail = std::abs(wagAngle(feeling, o.time) - wagAngle(feeling, time)) * radians *
                        (kind == PetKind::cat ? 40 : 19);
    return {body * unit, tail * unit};
}

double PetDrawing::motionTo(const PetDrawing& o, double pixelRatio) const {
    const Motion m = motion(o, pixelRatio);
    return std::max(m.body, m.tail);
}

double PetDrawing::nextVisibleChange(double pixelRatio, double frame, double horizon, Parts parts) const {
    PetDrawing later = *this;
    for (double t = time + frame; t < time + horizon; t += frame) {
        later.time = t;
        const Motion m = motion(later, pixelRatio);
        if ((parts != Parts::tail && m.body >= 1) || (parts != Parts::body && m.tail >= 1))
            return t;
    }
    return time + horizon;
}

namespace {

// The tail's shape (its own frame, with a stroke's half width and a pixel of smoothing) and where
// paint() places it at a breath and a wag.
QRectF tailShape(PetKind kind) {
    return kind == PetKind::cat ? box(26, 30).adjusted(-4.5, -4.5, 4.5, 4.5) : box(8, 18).adjusted(-1, -1, 1, 1);
}

QTransform tailPlace(const PetDrawing& d, double breath, double wag) {
    const bool cat = d.kind == PetKind::cat;
    const QPointF centre = cat ? QPointF(84, 64) : QPointF(78, 66);
    const QPointF pivot = cat ? QPointF(-13, 15) : QPointF(0, 9);
    const double base = cat ? -30 : 40;
    const double scale = PetDrawing::stageFactor(d.stage) * d.size / 100;
    QTransform t;
    t.translate(d.size / 2, d.size / 2);
    t.scale(scale, scale);
    t.translate(-50, -50);
    t.translate(50, 100);
    t.scale(1, breath);
    t.translate(-50, -100);
    t.translate(centre.x(), centre.y());
    t.translate(pivot.x(), pivot.y());
    t.rotate(base + wag);
    t.translate(-pivot.x(), -pivot.y());
    return t;
}

} // namespace

QRectF PetDrawing::drawnBounds() const {
    // Every part stays inside the design square, breathing and all; at the stage's scale about
    // the square's centre, with a design unit and a point to spare for smoothing.
    const double scale = stageFactor(stage) * size / 100;
    const QRectF design(size / 2 - 51 * scale, size / 2 - 51 * scale, 102 * scale, 102 * scale);
    return design.adjusted(-1, -1, 1, 1) & QRectF(-1, -1, size + 2, size + 2);
}

QRectF PetDrawing::tailArea() const {
    // At both ends of the breath and through the whole swing.
    const QRectF shape = tailShape(kind);
    QRectF area;
    for (double breath : {0.975, 1.025})
        for (double wag = -14; wag <= 14; wag += 1)
            area |= tailPlace(*this, breath, wag).mapRect(shape);
    return area.adjusted(-1, -1, 1, 1) & drawnBounds();
}

QRectF PetDrawing::tailBounds() const {
    // A turned box holds more than the tail: nothing of it lies outside what the pet can draw.
    return tailPlace(*this, breathing(), wagAngle(feeling, time)).mapRect(tailShape(kind)).adjusted(-1, -1, 1, 1) &
           drawnBounds();
}

void PetDrawing::paint(QPainter& p, const QRectF* visible, Parts parts) const {
    const bool cat = kind == PetKind::cat;
    const CoatColors coat = coatColors(look.coat);
    const double wag = wagAngle(feeling, time);
    std::optional<QRectF> onDevice;
    if (visible)
        onDevice = p.deviceTransform().mapRect(*visible);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Centre the design square in the frame, scale it by the stage, then breathe from the feet.
    p.translate(size / 2, size / 2);
    const double scale = stageFactor(stage) * size / 100;
    p.scale(scale, scale);
    p.translate(-50, -50);
    p.translate(50, 100);
    p.scale(1, breathing());
    p.translate(-50, -100);

    Canvas c(p, feeling == PetFeeling::sick ? 0.55 : 1.0, onDevice);

    // Body layer: the tail first, behind everything.
    if (parts != Parts::body) {
        if (cat) {
            placed(p, {84, 64}, wag - 30, QPointF(-13, 15),
                   [&] { c.stroke(petArc(box(26, 30), true), coat.body, 7, true); });
        } else {
            placed(p, {78, 66}, wag + 40, QPointF(0, 9), [&] { c.fill(capsule(box(8, 18)), coat.body); });
        }
    }
    if (parts == Parts::tail) {
        p.restore();
        return;
    }
    c.ellipse(QRectF(50 - 28, 74 - 20, 56, 40), coat.body);
    c.ellipse(QRectF(50 - 15, 78 - 11, 30, 22), coat.light);
    for (int s : {-1, 1})
        c.ellipse(QRectF(50 + 12 * s - 7.5, 92 - 5, 15, 10), coat.body);

    // Head group: tilted and (for a baby) enlarged about the bottom centre.
    p.save();
    const double tilt = headTilt(feeling, time);
    p.translate(50, 100);
    p.rotate(tilt);
    const double headScale = stage == PetStage::baby ? 1.08 : 1.0;
    p.scale(headScale, headScale);
    p.translate(-50, -100);
    paintHead(*this, c, coat);
    p.restore();

    if (look.accessory == PetAccessory::scarf) {
        placed(p, {50, 70}, 0, [&] {
            c.fill(capsule(box(46, 9)), scarfBand);
            c.fill(continuousRoundedRect(box(8, 14).translated(12, 8), 3), scarfEnd);
        });
    }
    p.restore();
}

QImage PetDrawing::render(double scale, const QRectF* visible) const {
    const int side = static_cast<int>(std::ceil(size * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p, visible);
    return image;
}

void paintInBands(QPainter& p, const QRectF& area, const std::function<void(const QRectF& band)>& draw) {
    // Bands of device rows: through the painter's transform when it only moves and scales.
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale) {
        draw(area);
        return;
    }
    constexpr int bandRows = 16;
    const QRectF onDevice = device.mapRect(area);
    const QTransform back = device.inverted();
    const int bottom = static_cast<int>(std::ceil(onDevice.bottom()));
    for (int y = static_cast<int>(std::floor(onDevice.top())); y < bottom; y += bandRows) {
        const QRectF band = back.mapRect(QRectF(onDevice.left(), y, onDevice.width(), bandRows)) & area;
        if (band.isEmpty())
            continue;
        p.save();
        p.setClipRect(band, Qt::IntersectClip);
        draw(band);
        p.restore();
    }
}

void PetBodyLayer::paintTail(QPainter& p, const PetDrawing& pet, const PetDrawing& body, const QRectF& visible) {
    const QTransform device = p.deviceTransform();
    const double ratio = device.m11();
    if (device.type() > QTransform::TxScale || device.m22() != ratio || ratio <= 0) {
        pet.paint(p, &visible);
        return;
    }
    // The square's origin on the device: the picture is laid on whole device pixels, the pet
    // drawn into it as far into the first one as the origin falls.
    const QPointF origin = device.map(QPointF(0, 0));
    const QPointF corner(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF offset = origin - corner;
    if (!of_ || *of_ != body || ratio != ratio_ || offset != offset_) {
        // The same memory again while the size holds: a body steps several times a second.
        const int side = static_cast<int>(std::ceil(body.size * ratio)) + 1;
        if (image_.width() != side)
            image_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        QPainter l(&image_);
        l.translate(offset / ratio);
        paintInBands(l, body.drawnBounds() & QRectF(0, 0, body.size, body.size),
                     [&](const QRectF& band) { body.paint(l, &band, PetDrawing::Parts::body); });
        of_ = body;
        ratio_ = ratio;
        offset_ = offset;
        ++built_;
    }
    if (pet.tailBounds().intersects(visible))
        tail_.lay(p, pet);
    // Laid where its corner lands on the device: a plain copy of the pixels (the painter's clip
    // keeps it to the repainted area).
    p.drawImage(device.inverted().map(corner), image_);
}

void TailPicture::lay(QPainter& p, const PetDrawing& pet) {
    const QTransform device = p.deviceTransform();
    const double ratio = device.m11();
    if (device.type() > QTransform::TxScale || device.m22() != ratio || ratio <= 0) {
        pet.paint(p, nullptr, PetDrawing::Parts::tail);
        return;
    }
    const QPointF origin = device.map(QPointF(0, 0));
    const QPointF corner(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF offset = origin - corner;
    // From the square to device pixels counted from its first one.
    const QTransform place = QTransform::fromScale(ratio, ratio) * QTransform::fromTranslate(offset.x(), offset.y());
    if (!of_ || *of_ != pet || ratio != ratio_ || offset != offset_) {
        rect_ = place.mapRect(pet.tailBounds()).toAlignedRect();
        if (image_.width() < rect_.width() || image_.height() < rect_.height())
            image_ = QImage(rect_.size().expandedTo(image_.size()), QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        QPainter t(&image_);
        // Onto clear pixels a single fill's coverage gives the same pixels blended or not.
        t.setCompositionMode(QPainter::CompositionMode_Source);
        t.setTransform(place * QTransform::fromTranslate(-rect_.left(), -rect_.top()));
        pet.paint(t, nullptr, PetDrawing::Parts::tail);
        of_ = pet;
        ratio_ = ratio;
        offset_ = offset;
        ++built_;
    }
    QImage used(image_.constBits(), rect_.width(), rect_.height(), image_.bytesPerLine(), image_.format());
    used.setDevicePixelRatio(ratio);
    p.drawImage(device.inverted().map(corner + QPointF(rect_.topLeft())), used);
}

} // namespace vm
