#include "pet/adoption.h"

#include "model/constants.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/small_segmented.h"
#include "kit/symbols.h"
#include "kit/tickers.h"
#include "pet/pet_card.h"
#include "pet/pet_drawing.h"
#include "pet/shown_animation.h"
#include "platform/clock.h"
#include "state/app_state.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vm {
namespace {

constexpr Spring previewSpring{0.35, 0.6, 0};
constexpr double raised = 6;
constexpr double dimmed = 0.6;

int indexOf(PetKind kind) {
    return kind == PetKind::cat ? 0 : 1;
}

PetKind kindAt(int index) {
    return index == 0 ? PetKind::cat : PetKind::dog;
}

// The capsule behind the name field.
class FieldCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(capsule(QRectF(rect())), Palette::cardRaised());
    }
};

// "Adopt" with a paw before it, on a pink capsule as wide as the card.
class AdoptButton : public QAbstractButton {
public:
    explicit AdoptButton(QWidget* parent) : QAbstractButton(parent) {
        setText(AdoptionCard::tr("Adopt"));
        setObjectName(QStringLiteral("adopt"));
        setFixedHeight(34);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(capsule(QRectF(rect())), Palette::pink());
        const QFont font = notchFont(13, QFont::DemiBold);
        const QFontMetricsF m(font);
        const double symbol = symbols::size(13).width();
        const double gap = 5;
        const double total = symbol + gap + m.horizontalAdvance(text());
        const double x = (width() - total) / 2;
        symbols::draw(p, QStringLiteral("pawprint.fill"), QPointF(x + symbol / 2, height() / 2.0), 13,
                      Qt::white, QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(x + symbol + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

AdoptionStage::AdoptionStage(NotchPage* page, FrameTicker& ticker, QWidget* parent)
    : QWidget(parent),
      clock_(page->clock()),
      ticker_(ticker),
      animation_(new ShownAnimation(this, page, ticker, [this](double now) { return frame(now); })) {
    setObjectName(QStringLiteral("adoptionStage"));
    setFixedSize(240, 240);
    setCursor(Qt::PointingHandCursor);
    // On an opaque backdrop the stage paints every pixel of its square, its corners in the
    // backdrop's colour: a repaint of it leaves what lies beneath alone.
    if (const QColor backdrop = page ? page->context().backdrop : QColor(); backdrop.isValid() && backdrop.alpha() == 255) {
        backdrop_ = backdrop;
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    for (PetKind k : {PetKind::cat, PetKind::dog}) {
        lift_[indexOf(k)].jump(k == kind_ ? raised : 0);
        opacity_[indexOf(k)].jump(k == kind_ ? 1 : dimmed);
    }
    exposePaintedButtons(this);
}

QRectF AdoptionStage::paintedButtonRect(int index) const { return previewRect(kindAt(index)); }
QString AdoptionStage::paintedButtonName(int index) const { return label(kindAt(index)); }
void AdoptionStage::pressPaintedButton(int index) { emit picked(kindAt(index)); }

void AdoptionStage::setKind(PetKind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    const double now = ticker_.now();
    for (PetKind k : {PetKind::cat, PetKind::dog}) {
        lift_[indexOf(k)].setTarget(k == kind ? raised : 0, now, previewSpring);
        opacity_[indexOf(k)].setTarget(k == kind ? 1 : dimmed, now, previewSpring);
    }
    update(previewArea());
    tailAlone_ = false;
    bodiesMoved_ = {};
    animation_->wake();
}

double AdoptionStage::lift(PetKind kind) const {
    return lift_[indexOf(kind)].value(ticker_.now());
}

double AdoptionStage::opacity(PetKind kind) const {
    return std::clamp(opacity_[indexOf(kind)].value(ticker_.now()), 0.0, 1.0);
}

QRectF AdoptionStage::previewRect(PetKind kind) const {
    // A row of the two previews overlapping by 6, centred, 46 below the middle.
    const double rowWidth = 2 * previewSize - 6;
    const double left = (width() - rowWidth) / 2 + (kind == PetKind::cat ? 0 : previewSize - 6);
    const double top = height() / 2.0 + 46 - previewSize / 2;
    return {left, top, previewSize, previewSize};
}

AdoptionStage::Look AdoptionStage::lookNow() const {
    Look look;
    const double t = clock_.now().seconds;
    for (PetKind k : {PetKind::cat, PetKind::dog}) {
        const int i = indexOf(k);
        look.pets[i] = PetDrawing{k,
                                  PetLook{PetCoat::peach, PetAccessory::none, Date::distantPast()},
                                  k == kind_ ? PetFeeling::happy : PetFeeling::content,
                                  PetStage::baby,
                                  t,
                                  previewSize};
        look.lifts[i] = lift(k);
        look.opacities[i] = opacity(k);
    }
    return look;
}

QRect AdoptionStage::previewArea() const {
    // Where each baby preview draws, raised or not (a spring overshoots by less than a point).
    const PetDrawing baby{PetKind::cat, {}, PetFeeling::content, PetStage::baby, 0, previewSize};
    QRectF area;
    for (PetKind k : {PetKind::cat, PetKind::dog})
        area |= baby.drawnBounds().translated(previewRect(k).topLeft()).adjusted(0, -raised - 1, 0, 0);
    return area.toAlignedRect();
}

double AdoptionStage::frame(double now) {
    tailAlone_ = false;
    bodiesMoved_ = {};
    const Look look = lookNow();
    const bool springing = std::any_of(lift_.begin(), lift_.end(), [now](const SpringValue& v) { return v.isAnimating(now); }) ||
                           std::any_of(opacity_.begin(), opacity_.end(), [now](const SpringValue& v) { return v.isAnimating(now); });
    if (!shown_ || springing) {
        update(previewArea());
        return now;
    }
    // Both previews are repainted when one looks different but for its tail (they overlap); the
    // other keeps the body on screen. A tail alone (the fastest of the idle motions) is repainted
    // in its own area.
    const double ratio = devicePixelRatioF();
    const double t = look.pets[0].time;
    std::array<bool, 2> moved{};
    for (int i = 0; i < 2; ++i)
        moved[i] = shown_->pets[i].motion(look.pets[i], ratio).body >= 1 || shown_->lifts[i] != look.lifts[i] ||
                   shown_->opacities[i] != look.opacities[i];
    std::array<double, 2> tails = tailShownAt_;
    if (moved[0] || moved[1]) {
        update(previewArea());
        bodiesMoved_ = moved;
        tails = {t, t};
    } else {
        for (int i = 0; i < 2; ++i) {
            PetDrawing tail = look.pets[i];
            tail.time = tailShownAt_[i];
            if (tail.motion(look.pets[i], ratio).tail >= 1) {
                update(tailSwept(look, i, tailShownAt_[i]));
                tails[i] = t;
                tailAlone_ = true;
            }
        }
    }
    double next = t + 1;
    for (int i = 0; i < 2; ++i) {
        PetDrawing tail = look.pets[i];
        tail.time = tails[i];
        const PetDrawing& body = moved[i] ? look.pets[i] : shown_->pets[i];
        next = std::min({next, body.nextVisibleChange(ratio, 1.0 / 60, 1, PetDrawing::Parts::body),
                         tail.nextVisibleChange(ratio, 1.0 / 60, 1, PetDrawing::Parts::tail)});
    }
    return now + next - t;
}

QRect AdoptionStage::tailArea(const Look& look, int index) const {
    const QPointF at = previewRect(kindAt(index)).topLeft() - QPointF(0, look.lifts[index]);
    return look.pets[index].tailArea().translated(at).toAlignedRect();
}

QRect AdoptionStage::tailSwept(const Look& look, int index, double from) const {
    const QPointF at = previewRect(kindAt(index)).topLeft() - QPointF(0, look.lifts[index]);
    PetDrawing before = look.pets[index];
    before.time = from;
    return before.tailBounds().united(look.pets[index].tailBounds()).translated(at).toAlignedRect();
}

void AdoptionStage::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The sky and the hill, rounded at the corners, kept by size and pixel ratio: the previews
    // stay clear of the corners, so the frames need no clip.
    // On an opaque backdrop the picture is laid over it once and copied as it is, corners and all.
    const auto scene = [this](QPainter& l) {
        l.setClipPath(continuousRoundedRect(QRectF(rect()), 16));
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(191, 227, 255));
        sky.setColorAt(1, QColor(255, 227, 236));
        l.fillRect(rect(), sky);
        QPainterPath hill;
        hill.addEllipse(QPointF(width() / 2.0, height() / 2.0 + 108), 170, 60);
        l.fillPath(hill, QColor(158, 219, 154));
    };
    if (backdrop_.isValid())
        p.setCompositionMode(QPainter::CompositionMode_Source);
    background_.draw(p, QPointF(), QSizeF(size()), QStringLiteral("stage"), [&](QPainter& l) {
        if (!backdrop_.isValid()) {
            scene(l);
            return;
        }
        // Clear first, then over the backdrop: the same pixels as a clear picture laid on it.
        const QPaintDevice* device = l.device();
        QImage clear(device->width(), device->height(), QImage::Format_ARGB32_Premultiplied);
        clear.setDevicePixelRatio(device->devicePixelRatioF());
        clear.fill(Qt::transparent);
        QPainter c(&clear);
        c.setRenderHint(QPainter::Antialiasing);
        scene(c);
        c.end();
        l.setCompositionMode(QPainter::CompositionMode_Source);
        l.fillRect(QRectF(rect()), backdrop_);
        l.setCompositionMode(QPainter::CompositionMode_SourceOver);
        l.drawImage(QPointF(), clear);
    });
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const Look look = lookNow();
    // The tick asked for tails alone: the rest of each preview is the one on screen, laid from a
    // kept picture of it.
    const bool tailAlone = std::exchange(tailAlone_, false) && shown_ &&
                           (e->region() - tailSwept(look, 0, tailShownAt_[0]) - tailSwept(look, 1, tailShownAt_[1])).isEmpty();
    // Previews that moved but for their springs lay their bodies from kept pictures too (made
    // once here, they serve the tails' steps that follow); a preview that did not keeps its own.
    const std::array<bool, 2> moved = std::exchange(bodiesMoved_, {});
    const bool layered = tailAlone || moved[0] || moved[1];
    const QRectF dirty(e->region().boundingRect());
    for (PetKind k : {PetKind::cat, PetKind::dog}) {
        const int i = indexOf(k);
        const PetDrawing& pet = look.pets[i];
        const QPointF at = previewRect(k).topLeft() - QPointF(0, look.lifts[i]);
        if (!e->region().intersects(QRectF(at, QSizeF(previewSize, previewSize)).toAlignedRect()))
            continue;
        // Only the parts that reach into the repainted area (a tail's box, most frames).
        const QRectF visible = dirty.translated(-at);
        const auto draw = [&](QPainter& on) {
            if (layered)
                bodies_[i].paintTail(on, pet, moved[i] ? pet : shown_->pets[i], visible);
            else
                pet.paint(on, &visible);
        };
        const double alpha = look.opacities[i];
        if (alpha >= 1) {
            p.save();
            p.translate(at);
            draw(p);
            p.restore();
            continue;
        }
        // Faded as one picture, so the ears behind the head don't show through it: kept, and only
        // its repainted part cleared and drawn again.
        const double ratio = p.device()->devicePixelRatioF();
        const int side = static_cast<int>(std::ceil(previewSize * ratio));
        QImage& picture = faded_[i];
        if (picture.width() != side || picture.devicePixelRatio() != ratio) {
            picture = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
        }
        {
            QPainter on(&picture);
            on.setClipRect(visible);
            on.setCompositionMode(QPainter::CompositionMode_Source);
            on.fillRect(visible, Qt::transparent);
            on.setCompositionMode(QPainter::CompositionMode_SourceOver);
            draw(on);
        }
        p.save();
        p.setOpacity(alpha);
        p.drawImage(QRectF(at, QSizeF(previewSize, previewSize)), picture);
        p.restore();
    }
    // The screen shows this look only where the previews were repainted; a tail where its old
    // and new places were.
    if (!tailAlone && (QRegion(previewArea()) - e->region()).isEmpty()) {
        if (!layered || !shown_) {
            shown_ = look;
        } else {
            for (int i = 0; i < 2; ++i) {
                if (!moved[i])
                    continue;
                shown_->pets[i] = look.pets[i];
                shown_->lifts[i] = look.lifts[i];
                shown_->opacities[i] = look.opacities[i];
            }
        }
        tailShownAt_.fill(look.pets[0].time);
    } else {
        for (int i = 0; i < 2; ++i)
            if ((QRegion(tailAlone ? tailSwept(look, i, tailShownAt_[i]) : tailArea(look, i)) - e->region()).isEmpty())
                tailShownAt_[i] = look.pets[i].time;
    }
}

void AdoptionStage::mouseReleaseEvent(QMouseEvent* e) {
    // The dog stands over the cat where they overlap.
    for (PetKind k : {PetKind::dog, PetKind::cat}) {
        if (previewRect(k).contains(e->position())) {
            emit picked(k);
            return;
        }
    }
}

AdoptionCard::AdoptionCard(AppState& state, NotchPage* page, EditingBinding editing, FrameTicker& ticker,
                           QWidget* parent)
    : QWidget(parent),
      state_(state),
      editing_(std::move(editing)) {
    setObjectName(QStringLiteral("adoption"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    stage_ = new AdoptionStage(page, ticker, this);
    row->addWidget(stage_, 0, Qt::AlignVCenter);
    connect(stage_, &AdoptionStage::picked, this, &AdoptionCard::setKind);

    auto* card = new PetCard(this);
    row->addWidget(card, 1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* title = new QLabel(tr("Adopt a little one together"), card);
    title->setTextFormat(Qt::PlainText);
    title->setFont(notchFont(17, QFont::Bold, FontDesign::rounded));
    title->setStyleSheet(QStringLiteral("color: white"));
    column->addWidget(title);

    auto* text = new QLabel(
        tr("Feed it, cuddle it, teach it tricks, from both your computers. It grows up with you two."), card);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(notchFont(12));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, Palette::secondaryText());
    text->setPalette(pal);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addWidget(text);

    picker_ = new SmallSegmented({{label(PetKind::cat), {}}, {label(PetKind::dog), {}}},
                                 ControlColors::palette(), card, &ticker);
    picker_->setObjectName(QStringLiteral("kindPicker"));
    picker_->setSelection(0);
    connect(picker_, &SmallSegmented::selected, this,
            [this](int index) { setKind(index == 0 ? PetKind::cat : PetKind::dog); });
    column->addWidget(picker_, 0, Qt::AlignLeft);

    auto* fieldBox = new FieldCapsule(card);
    fieldBox->setFixedHeight(34);
    auto* fieldLayout = new QHBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(14, 0, 14, 0);
    field_ = new QLineEdit(fieldBox);
    field_->setObjectName(QStringLiteral("petName"));
    field_->setFrame(false);
    field_->setFont(notchFont(14, QFont::Normal, FontDesign::rounded));
    QPalette fp = field_->palette();
    fp.setColor(QPalette::Base, Qt::transparent);
    fp.setColor(QPalette::Text, Qt::white);
    fp.setColor(QPalette::PlaceholderText, Palette::tertiaryText());
    field_->setPalette(fp);
    // Focus by a click (and by the notch's own Tab order), as the Whispers field: activating the
    // notch window must not hand it the keyboard, which would hold the notch open.
    field_->setFocusPolicy(Qt::ClickFocus);
    //: The pet name field, as a screen reader names it (on screen it shows only a suggested name).
    field_->setAccessibleName(tr("Your pet's name"));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->installEventFilter(this);
    fieldLayout->addWidget(field_);
    connect(field_, &QLineEdit::returnPressed, this, &AdoptionCard::adopt);
    column->addWidget(fieldBox);

    column->addStretch(1);
    auto* adoptButton = new AdoptButton(card);
    connect(adoptButton, &QAbstractButton::clicked, this, &AdoptionCard::adopt);
    column->addWidget(adoptButton);

    // Leaving the page (another tab, the settings) drops the field's focus.
    connect(page, &NotchPage::shownTabChanged, this, [this](bool shown) {
        if (!shown)
            unfocus();
    });
    setKind(PetKind::cat);
}

AdoptionCard::~AdoptionCard() {
    // No focus report from a card being torn down: the notch ends editing itself when it closes
    // and may be part-way through its own destruction.
    field_->removeEventFilter(this);
}

void AdoptionCard::setKind(PetKind kind) {
    kind_ = kind;
    stage_->setKind(kind);
    picker_->setSelection(indexOf(kind));
    // The prompt is the kind's default name, shown as it is.
    field_->setPlaceholderText(defaultPetNames().at(kind));
}

bool AdoptionCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn)
            setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            setFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

void AdoptionCard::setFocused(bool focused) {
    if (focused_ == focused)
        return;
    focused_ = focused;
    if (editing_.set)
        editing_.set(focused);
}

void AdoptionCard::unfocus() {
    field_->clearFocus();
    setFocused(false);
}

void AdoptionCard::adopt() {
    unfocus();
    state_.adoptPet(kind_, field_->text());
}

} // namespace vm
