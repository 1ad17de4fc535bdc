#pragma once

// Two paired couple states on one in-memory cloud in virtual time, for the pages that send:
// `me` is the side whose pages are under test, `partner` the other machine.

#include "notch/page.h"
#include "kit/tickers.h"
#include "state/app_state.h"
#include "state/photo_send.h"
#include "testing/state/couple.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTemporaryDir>

#include <memory>

namespace vm::test {

class SendCouple {
public:
    // `partnerName` is how the partner typed their name (pages show it in lower case).
    explicit SendCouple(const QString& partnerName = QStringLiteral("Ben"));
    ~SendCouple();

    // The context a page of `me` is built with; `editing` records the notch's editing flag.
    PageContext context();

    // One round trip: my pending uploads go out, the partner fetches and answers with its
    // receipts, and I fetch those.
    void roundTrip();
    // Runs one sync of a side to its end.
    void sync(AppState& side);
    // Work handed off the main thread (a picked picture's conversion) ends first, and its result
    // reaches the main thread, as it would well within the time let pass.
    void advance(double seconds) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        clock.advance(seconds);
    }

    VirtualClock clock;
    std::shared_ptr<MemoryCloud> cloud;
    Side mySide; // no live room: the tests sync each side themselves
    Side partnerSide;
    std::unique_ptr<AppState> me;
    std::unique_ptr<AppState> partner;
    std::unique_ptr<PhotoSend> photoSend;
    FrameTicker ticker{clock};
    bool editing = false;
    int editingWrites = 0;
};

// A picture file of `size` pixels written into `folder`; its path.
QString writePicture(const QTemporaryDir& folder, const QString& name, QSize size, Qt::GlobalColor colour);

} // namespace vm::test
