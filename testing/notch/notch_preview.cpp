/*
 * Steps a notch view by hand in virtual time. The constructor publishes the partner's outbox
 * before it builds the view, so the view's first state already includes it; after that, only
 * frame() moves the clock and the ticker.
 */
#include "testing/notch/notch_preview.h"

#include <QCoreApplication>

namespace vm {

NotchPreview::NotchPreview(const Outbox& partner, PageFactory pages, SettingsFactory settings) {
    couple.partnerPublishes(partner);
    NotchViewServices services;
    services.clock = &couple.clock();
    services.ticker = &ticker;
    services.measured = false;
    view = std::make_unique<NotchView>(couple.state(), pillGeometry(), std::move(pages), std::move(settings), services);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
}

NotchPreview::~NotchPreview() { view.reset(); }

NotchGeometry NotchPreview::pillGeometry() { return {QRectF(0, 0, 1440, 900), QSizeF(180, 32), false, 32}; }

void NotchPreview::frame() {
    couple.clock().advance(1.0 / 60);
    ticker.tick();
}

void NotchPreview::run(double seconds) {
    // The cast drops a part frame: run(0.025) gives 1.5, so one frame. Zero or negative seconds
    // step nothing, though queued Qt events still run.
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
        frame();
    QCoreApplication::processEvents();
}

} // namespace vm
