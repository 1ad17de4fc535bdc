#include "notch/page.h"

#include "platform/clock.h"
#include "state/app_state.h"

namespace vm {

NotchPage::NotchPage(PageContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setFixedSize(pageWidth, pageHeight);
}

NotchPage::~NotchPage() = default;

Clock& NotchPage::clock() const {
    return context_.clock ? *context_.clock : context_.state->clock();
}

void NotchPage::setShownTab(bool shown) {
    if (shown == shownTab_)
        return;
    shownTab_ = shown;
    emit shownTabChanged(shown);
}

PageTimeline::PageTimeline(NotchPage* page)
    : QObject(page), page_(page), clock_(&page->clock()), now_(clock_->now()) {
    connect(page, &NotchPage::shownTabChanged, this, [this](bool shown) {
        // Becoming visible shows fresh times at once; then the cadence follows the flag.
        if (shown)
            fire();
        else
            arm();
    });
    arm();
}

PageTimeline::~PageTimeline() {
    if (timer_)
        clock_->cancel(timer_);
}

void PageTimeline::arm() {
    Clock& clock = *clock_;
    if (timer_)
        clock.cancel(timer_);
    const double every = page_->isShownTab() ? shownEvery : hiddenEvery;
    // The timer lives no longer than this object: the destructor cancels it.
    timer_ = clock.schedule(every, Clock::Kind::Suspending, [this] {
        timer_ = 0;
        fire();
    });
}

void PageTimeline::fire() {
    now_ = clock_->now();
    arm();
    emit ticked(now_);
}

} // namespace vm
