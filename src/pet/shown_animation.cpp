/*
 * Turns two facts, the view's visibility and its page being the shown tab, into ticker calls. Each
 * change leads to follow(), which compares what is wanted with what the ticker is doing, so
 * repeated notices change nothing.
 */
#include "pet/shown_animation.h"

#include "notch/page.h"
#include "kit/tickers.h"

#include <QEvent>
#include <QWidget>

namespace vm {

ShownAnimation::ShownAnimation(QWidget* view, NotchPage* page, FrameTicker& ticker, Frame frame)
    : QObject(view),
      view_(view),
      page_(page),
      ticker_(ticker),
      frame_(std::move(frame)) {
    view->installEventFilter(this);
    if (page)
        connect(page, &NotchPage::shownTabChanged, this, &ShownAnimation::follow);
    follow();
}

bool ShownAnimation::isRunning() const {
    return ticker_.isRunning(this);
}

bool ShownAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow();
    return QObject::eventFilter(watched, event);
}

void ShownAnimation::follow() {
    // Without a page, or once it is destroyed, the view's visibility alone decides.
    const bool shown = view_->isVisible() && (!page_ || page_->isShownTab());
    if (shown == isRunning())
        return;
    if (!shown) {
        ticker_.stop(this);
        return;
    }
    start();
}

void ShownAnimation::wake() {
    if (isRunning())
        start();
}

void ShownAnimation::start() {
    ticker_.run(this, [this](double now) {
        // With `next` 0.1 s away the ticker rests for about 0.092 s; at 0.025 s or less there is
        // no rest.
        ++frames_;
        // Woken half a frame early, so the frame that shows the change is the one it wanted.
        if (const double next = frame_(now); next - now > 1.5 / 60)
            ticker_.restUntil(this, next - 0.5 / 60);
        return true;
    });
}

} // namespace vm
