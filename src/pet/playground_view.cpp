#include "pet/playground_view.h"

#include "notch/page.h"
#include "kit/shapes.h"
#include "pet/shown_animation.h"
#include "platform/clock.h"

#include <QPainter>

namespace vm {

PlaygroundView::PlaygroundView(NotchPage* page, FrameTicker& ticker, QWidget* parent)
    : QWidget(parent),
      clock_(page->clock()),
      animation_(new ShownAnimation(this, page, ticker, [this] { update(); })) {
    setObjectName(QStringLiteral("playground"));
    setFixedSize(static_cast<int>(PlaygroundFrame::sceneSide), static_cast<int>(PlaygroundFrame::sceneSide));
}

void PlaygroundView::setReaction(PetReaction reaction, int tricks) {
    reaction_ = reaction;
    tricks_ = tricks;
    update();
}

std::optional<PlaygroundFrame> PlaygroundView::currentFrame() const {
    if (!pet_)
        return std::nullopt;
    return playgroundFrame(*pet_, clock_.now(), reaction_, tricks_);
}

void PlaygroundView::paintEvent(QPaintEvent*) {
    const auto frame = currentFrame();
    if (!frame)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(continuousRoundedRect(rect(), 16));
    painter_.paint(p, *frame);
}

} // namespace vm
