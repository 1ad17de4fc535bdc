/*
 * Wires a NotchView to virtual time: the constructor sets up diagnostics and the perf monitor,
 * build() hands the monitor, clock and ticker to a new view, and advance() moves time, then ticks
 * once.
 */
#include "notch/support/notch_fixture.h"

namespace vm::test {

NotchFixture::NotchFixture() {
    Diagnostics::Options options;
    options.logsFolder = dir.filePath(QStringLiteral("logs"));
    options.clock = &clock;
    options.systemLog = [](const QString&) {};
    diagnostics = std::make_unique<Diagnostics>(options);
    perf = std::make_unique<PerfMonitor>(*diagnostics, clock, [] { return std::unique_ptr<FrameClock>(); });
}

// The view goes first, while the clock, ticker and monitor it was given by pointer still exist.
NotchFixture::~NotchFixture() { view.reset(); }

NotchGeometry NotchFixture::pillGeometry() {
    return {QRectF(0, 0, 1440, 900), QSizeF(180, 32), false, 32};
}

NotchView& NotchFixture::build(bool standIns) {
    // The old view is gone before its successor is made, so the two never overlap on the same
    // services.
    view.reset();
    PageFactory pages;
    if (!standIns)
        pages = [this](NotchTab tab, const PageContext& context, QWidget* parent) -> NotchPage* {
            ++pagesBuilt[tab];
            auto* page = new NotchPage(context, parent);
            page->setObjectName(caseName(tab));
            return page;
        };
    NotchViewServices services;
    services.clock = &clock;
    services.ticker = &ticker;
    services.perf = perf.get();
    services.textFieldFocused = [this] { return textFieldFocused; };
    view = std::make_unique<NotchView>(couple.state(), pillGeometry(), pages, SettingsFactory{}, services);
    return *view;
}

void NotchFixture::advance(double seconds) {
    clock.advance(seconds);
    ticker.tick();
}

} // namespace vm::test
