/*
 * Paints the pet page's small controls by hand and moves the animated ones with a FrameTicker that
 * the caller passes by reference and that must outlive them. Setters and clicks only record a
 * target or a start time; the ticker's callbacks just ask for a repaint, and paintEvent works out
 * the current look from ticker_.now(). Coat swatches and accessory chips have no motion: their
 * owner pushes the choice in, and a click alone leaves it unchanged.
 */
#include "pet/pet_controls.h"

#include "model/constants.h"
#include "kit/control_colors.h"
#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "kit/tickers.h"
#include "pet/pet_drawing.h"
#include "pet/pet_texts.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm {
namespace {

constexpr Spring meterSpring{0.3, 0.85, 0};

void drawCentredText(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
                     const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

PetMeter::PetMeter(QString label, QString symbol, FrameTicker& ticker, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      symbol_(std::move(symbol)),
      ticker_(ticker) {
    setFixedHeight(14);
    exposePaintedButtons(this);
    setAccessibleName(label_);
}

// Tells assistive technology first, then either takes the value at once or springs to it.
void PetMeter::setValue(double value) {
    // The comparison uses the target, not the width on screen, and has to come before the target
    // moves below, or the change could no longer be seen. Readers get whole percents, so 0.426 is
    // announced as 43; child(0) stands for the single painted button this meter exposes.
    if (value != shown_.target() && QAccessible::isActive()) {
        if (QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface* bar = self->child(0)) {
                QAccessibleValueChangeEvent changed(bar, std::round(std::clamp(value, 0.0, 1.0) * 100));
                QAccessible::updateAccessibility(&changed);
            }
        }
    }
    // The first value, and any value while nobody can see the meter, is simply taken: springing
    // would run frames for a hidden page.
    if (first_ || !isVisible()) {
        first_ = false;
        shown_.jump(value);
        update();
        return;
    }
    // Setting the same target again must not restart a spring that is under way.
    if (value == shown_.target())
        return;
    shown_.setTarget(value, ticker_.now(), meterSpring);
    // The callback's result says whether the spring still moves, so frames stop being asked for
    // once it has settled.
    ticker_.run(this, [this](double now) {
        update();
        return shown_.isAnimating(now);
    });
}

QColor PetMeter::barColor(double value) {
    return value < Pet::lowLevel ? QColor(255, 159, 90) : Palette::pink();
}

// In a track of 136, a value of 0.5 gives 68, while 0.05 would give 6.8 and is raised to 8. Even 0
// therefore shows a stub, as wide as the bar is high, which keeps the capsule's round ends whole.
double PetMeter::barWidth(double value, double track) {
    return std::max(track * value, 8.0);
}

void PetMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    symbols::draw(p, symbol_, QPointF(7, h / 2), 10, Palette::blush(), QFont::DemiBold);
    p.setFont(notchFont(11.5, QFont::Medium));
    p.setPen(Palette::secondaryText());
    p.drawText(QRectF(21, 0, 36, h), Qt::AlignLeft | Qt::AlignVCenter, label_);
    // The bar starts at 64, after the symbol, the 36-wide label column and a gap of 7; a meter 200
    // wide leaves a track of 136.
    const double x = 21 + 36 + 7;
    const double track = width() - x;
    const QRectF bar(x, (h - 8) / 2, track, 8);
    p.fillPath(capsule(bar), Palette::cardRaised());
    // Clamped here so that a spring passing its target, or a value given outside 0 to 1, cannot
    // draw the bar beyond its track.
    const double value = std::clamp(shown_.value(ticker_.now()), 0.0, 1.0);
    // The colour follows the value the meter is heading for, not the springing width.
    p.fillPath(capsule(QRectF(bar.topLeft(), QSizeF(barWidth(value, track), 8))), barColor(shown_.target()));
}

CareButton::CareButton(QString emoji, QString label, FrameTicker& ticker, QWidget* parent)
    : QAbstractButton(parent),
      emoji_(std::move(emoji)),
      ticker_(ticker) {
    // The label lives in the button's own text, and paintEvent reads it back through text().
    setText(label);
    setAccessibleName(label);
    makeKeyboardButton(this, 12);
    setFixedHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The emoji pops: 1 → 1.3 → 1, one eased step each.
    pop_ = KeyframeTrack(1).cubic(1.3, 0.18).cubic(1.0, 0.18);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click during a pop overwrites the start time, so the pop begins again from scale 1.
        pressedAt_ = ticker_.now();
        ticker_.run(this, [this](double now) {
            update();
            return now - pressedAt_ < pop_.duration();
        });
    });
}

void CareButton::setEmoji(const QString& emoji) {
    if (emoji_ != emoji) {
        emoji_ = emoji;
        update();
    }
}

void CareButton::changeEvent(QEvent* e) {
    // The disabled look is only a painter opacity chosen in paintEvent, so a change of state needs
    // a repaint. The event still goes on to the base class, which has its own handling for it.
    if (e->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(e);
}

void CareButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    p.fillPath(continuousRoundedRect(rect(), 12), Palette::cardRaised());
    // A negative pressedAt_ means never pressed. It is not reset after a pop, so later repaints
    // ask the track for times past its end.
    const double scale = pressedAt_ < 0 ? 1.0 : pop_.value(ticker_.now() - pressedAt_);
    // Emoji (size 20) over label (10.5), spacing 2, centred as one column.
    const double emojiH = 24, labelH = 13, top = (height() - emojiH - 2 - labelH) / 2;
    // At height 50 the column starts at 5.5: the emoji fills 5.5 to 29.5 and the label 31.5 to
    // 44.5. Moving the origin to the emoji's middle makes it grow about its own centre, and the
    // restore keeps the label out of the scaling.
    p.save();
    p.translate(width() / 2.0, top + emojiH / 2);
    p.scale(scale, scale);
    drawCentredText(p, QRectF(-30, -emojiH / 2, 60, emojiH), emoji_, notchFont(20), Qt::white);
    p.restore();
    drawCentredText(p, QRectF(0, top + emojiH + 2, width(), labelH), text(), notchFont(10.5, QFont::Medium),
                    Palette::secondaryText());
}

DressUpButton::DressUpButton(FrameTicker& ticker, QWidget* parent) : QAbstractButton(parent), ticker_(ticker) {
    setObjectName(QStringLiteral("dressUp"));
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Dress up"));
    makeKeyboardButton(this, 14);
}

void DressUpButton::setCustomizing(bool on) {
    if (on == on_)
        return;
    on_ = on;
    // The spoken name changes at once, ahead of the flip, because it describes the state and not
    // the animation.
    setAccessibleName(on ? tr("Done") : tr("Dress up"));
    if (!isVisible()) {
        flip_.jump(on ? 1 : 0);
        update();
        return;
    }
    flip_.setTarget(on ? 1 : 0, ticker_.now(), flipSpring);
    ticker_.run(this, [this](double now) {
        update();
        return flip_.isAnimating(now);
    });
}

double DressUpButton::flip() const { return flip_.value(ticker_.now()); }

void DressUpButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // flip() is the raw spring value and may leave 0 to 1; the colour mix and the opacities below
    // need it within that range.
    const double t = std::clamp(flip(), 0.0, 1.0);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.fillPath(circle, mix(Palette::cardRaised(), Palette::pink(), t));
    // The brush gives way to the checkmark, each fading with the flip.
    const QPointF centre = QRectF(rect()).center();
    // setOpacity replaces the previous opacity and does not multiply it. At t = 0.25 the brush is
    // drawn at 0.75 and the checkmark at 0.25, over a circle already filled at full opacity.
    p.setOpacity(1 - t);
    symbols::draw(p, QStringLiteral("paintbrush.pointed.fill"), centre, 12, Palette::blush(), QFont::DemiBold);
    p.setOpacity(t);
    symbols::draw(p, QStringLiteral("checkmark"), centre, 12, Qt::white, QFont::DemiBold);
}

CoatSwatch::CoatSwatch(PetCoat coat, QWidget* parent) : QAbstractButton(parent), coat_(coat) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    exposeClickedCheck(this);
    setAccessibleName(coatName(coat));
    makeKeyboardButton(this, 22);
    // Checked is the chosen coat, as a reader hears it; the pet decides, never the click.
    setCheckable(true);
}

// chosen_ drives the painted ring and the checked state is what a reader hears, so both are set
// together. setChecked has an effect only because the constructor made the button checkable, and
// the empty nextCheckState keeps clicks from toggling it.
void CoatSwatch::present(PetKind kind, bool chosen) {
    kind_ = kind;
    chosen_ = chosen;
    setChecked(chosen);
    update();
}

void CoatSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.fillPath(circle, Palette::cardRaised());
    if (chosen_) {
        // A ring of width 2 inside the circle's edge.
        p.setPen(QPen(Palette::pink(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // A still picture: the time is fixed at 0, and feeling, stage and accessory are fixed too, so
    // swatches differ only by kind and coat.
    PetDrawing pet{kind_,
                   PetLook{coat_, PetAccessory::none, Date::distantPast()},
                   PetFeeling::content,
                   PetStage::grown,
                   0,
                   34};
    // A pet of 34 in a circle of 44 leaves 5 on each side.
    p.translate(5, 5);
    pet.paint(p);
}

AccessoryChip::AccessoryChip(PetAccessory accessory, QWidget* parent)
    : QAbstractButton(parent),
      accessory_(accessory) {
    setFixedSize(36, 30);
    setCursor(Qt::PointingHandCursor);
    exposeClickedCheck(this);
    setAccessibleName(accessoryName(accessory));
    makeKeyboardButton(this, 15);
    // Checked is the accessory worn, as a reader hears it; the pet decides, never the click.
    setCheckable(true);
}

// Keeps the painted look and the checked state in step, as CoatSwatch::present does.
void AccessoryChip::setChosen(bool chosen) {
    chosen_ = chosen;
    setChecked(chosen);
    update();
}

void AccessoryChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.fillPath(capsule(r), chosen_ ? Palette::control() : Palette::cardRaised());
    // A line of width 1 centred half a unit inside the edge stays wholly within the chip, so the
    // widget's bounds do not cut it.
    if (chosen_)
        p.strokePath(capsuleInset(r, 0.5), QPen(withOpacity(Palette::pink(), 0.7), 1));
    drawCentredText(p, r, accessoryGlyph(accessory_), notchFont(16), Qt::white);
}

} // namespace vm
