#include "pet/playground_view.h"

#include "notch/page.h"
#include "kit/shapes.h"
#include "pet/shown_animation.h"
#include "platform/clock.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vm {
namespace {
constexpr double cornerRadius = 16;
// How far ahead a frame looks for the rest of the scene's next change (an idle pet's body steps
// a few times a second).
constexpr double sceneLookahead = 0.25;
}

PlaygroundView::PlaygroundView(NotchPage* page, FrameTicker& ticker, QWidget* parent)
    : QWidget(parent),
      clock_(page->clock()),
      animation_(new ShownAnimation(this, page, ticker, [this](double now) { return frame(now); })) {
    setObjectName(QStringLiteral("playground"));
    setFixedSize(static_cast<int>(PlaygroundFrame::sceneSide), static_cast<int>(PlaygroundFrame::sceneSide));
    painter_.setCornerRadius(cornerRadius);
    // On an opaque backdrop the scene paints every pixel of its square, its corners in the
    // backdrop's colour: a repaint of it leaves what lies beneath alone.
    if (const QColor backdrop = page ? page->context().backdrop : QColor(); backdrop.isValid() && backdrop.alpha() == 255) {
        backdrop_ = backdrop;
        painter_.setBackdrop(backdrop);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    exposePaintedButtons(this);
}

void PlaygroundView::setMeaning(const QString& meaning) {
    if (meaning == meaning_)
        return;
    meaning_ = meaning;
    paintedButtonChanged(this, 0);
}

void PlaygroundView::setPet(const Pet& pet) {
    pet_ = pet;
    sceneSame_ = -std::numeric_limits<double>::infinity();
    pending_.reset();
    tailAlone_ = false;
    update();
    animation_->wake();
}

void PlaygroundView::setReaction(PetReaction reaction, int tricks) {
    reaction_ = reaction;
    tricks_ = tricks;
    sceneSame_ = -std::numeric_limits<double>::infinity();
    pending_.reset();
    tailAlone_ = false;
    update();
    animation_->wake();
}

double PlaygroundView::frame(double now) {
    pending_.reset();
    tailAlone_ = false;
    if (!pet_)
        return now + 1;
    const double ratio = devicePixelRatioF();
    // Until the rest of the scene next looks different only the tail is looked at; the frame is
    // the one on screen with the tail at the present.
    if (const double t = clock_.now().seconds; shown_ && shown_->t == sceneFrom_ && t >= sceneFrom_ && t < sceneSame_) {
        PetDrawing tail = shown_->pet;
        tail.time = tailShownAt_;
        PlaygroundFrame f = *shown_;
        f.t = t;
        f.pet.time = t;
        if (tail.motion(f.pet, ratio).tail >= 1) {
            update(tailSwept(f, tailShownAt_));
            tail.time = t;
            pending_ = f;
            tailAlone_ = true;
        }
        const double tailNext = tail.nextVisibleChange(ratio, 1.0 / 60, 1, PetDrawing::Parts::tail);
        return now + std::min(sceneSame_, tailNext) - t;
    }
    sceneSame_ = -std::numeric_limits<double>::infinity();
    const auto f = currentFrame();
    if (!shown_ || !shown_->isIdle() || !f->isIdle()) {
        update();
        pending_ = f;
        return now;
    }
    // All that moves is repainted when something but the tail looks different; the tail alone
    // (the fastest of the idle motions) in its own area.
    const PlaygroundFrame* from = &*shown_;
    PetDrawing tail = f->pet;
    tail.time = tailShownAt_;
    if (looksDifferent(*shown_, *f, ratio, false)) {
        update(changedArea(*shown_, *f));
        from = &*f;
        tail.time = f->t;
        pending_ = f;
    } else if (tail.motion(f->pet, ratio).tail >= 1) {
        update(tailSwept(*f, tailShownAt_));
        tail.time = f->t;
        pending_ = f;
        tailAlone_ = true;
    }
    // The rest of the scene is looked through a little ahead, once: the tail's steps until then
    // need only the tail.
    const double tailNext = tail.nextVisibleChange(ratio, 1.0 / 60, 1, PetDrawing::Parts::tail);
    const double next = nextVisibleChange(*pet_, *from, ratio, 1.0 / 60, sceneLookahead, false, zone());
    sceneFrom_ = from->t;
    sceneSame_ = next;
    return now + std::min(next, tailNext) - f->t;
}

std::optional<PlaygroundFrame> PlaygroundView::currentFrame() const {
    if (!pet_)
        return std::nullopt;
    return playgroundFrame(*pet_, clock_.now(), reaction_, tricks_, zone());
}

const QTimeZone& PlaygroundView::zone() const {
    // Asked of the system once a second at most: that costs more than computing a frame.
    const auto second = static_cast<qint64>(std::floor(clock_.now().seconds));
    if (!zone_ || second != zoneSecond_) {
        zone_ = currentTimeZone();
        zoneSecond_ = second;
    }
    return *zone_;
}

QRect PlaygroundView::tailSwept(const PlaygroundFrame& f, double from) {
    PetDrawing before = f.pet;
    before.time = from;
    return before.tailBounds().united(f.pet.tailBounds()).translated(petOrigin(f)).toAlignedRect();
}

void PlaygroundView::paintEvent(QPaintEvent* e) {
    const bool ticked = pending_.has_value();
    const auto frame = ticked ? std::exchange(pending_, std::nullopt) : currentFrame();
    if (!frame) {
        tailAlone_ = false;
        if (backdrop_.isValid())
            QPainter(this).fillRect(rect(), backdrop_);
        return;
    }
    // The tick asked for the tail alone, and nothing else is to be repainted: the rest of the pet
    // is the one on screen, laid from a kept picture of it.
    const bool tailAlone = std::exchange(tailAlone_, false) && shown_ && shown_->isIdle() && frame->isIdle() &&
                           (e->region() - tailSwept(*frame, tailShownAt_)).isEmpty();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background is rounded already; what moves while the pet idles stays clear of the corners.
    // The corners the clip leaves out are the backdrop's.
    if (!frame->isIdle()) {
        if (backdrop_.isValid())
            p.fillRect(rect(), backdrop_);
        p.setClipPath(continuousRoundedRect(rect(), cornerRadius));
    }
    // An idle frame the tick asked for lays the pet's body from a kept picture too: made once
    // here, it serves the tail's steps that follow.
    const PlaygroundFrame* body = tailAlone ? &*shown_ : ticked && frame->isIdle() ? &*frame : nullptr;
    paintInBands(p, QRectF(e->region().boundingRect()),
                 [&](const QRectF& band) { painter_.paint(p, *frame, &band, body); });
    // The screen shows this frame only where everything that differs from the last was repainted;
    // its tail where the tail's old and new places were.
    if (tailAlone) {
        if ((QRegion(tailSwept(*frame, tailShownAt_)) - e->region()).isEmpty())
            tailShownAt_ = frame->t;
    } else if (!shown_ || (changedArea(*shown_, *frame) - e->region()).isEmpty()) {
        shown_ = frame;
        tailShownAt_ = frame->t;
    } else if (frame->isIdle() && (QRegion(tailArea(*frame).toAlignedRect()) - e->region()).isEmpty()) {
        tailShownAt_ = frame->t;
    }
}

} // namespace vm
