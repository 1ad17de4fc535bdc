/*
 * Builds two paired sides on one in-memory cloud and one clock, with a PhotoSend beside the first,
 * and hands pages a context onto them.
 */
#include "pages/support/send_couple.h"

#include "support/run_task.h"

#include <QImage>

namespace vm::test {

SendCouple::SendCouple(const QString& partnerName)
    : cloud(MemoryMailbox(clock).cloud()), mySide(clock, cloud, QStringLiteral("Ana")),
      partnerSide(clock, cloud, partnerName) {
    pairStores(mySide.store, mySide.name, partnerSide.store, partnerSide.name);
    me = mySide.build(false);
    partner = partnerSide.build(false);
    photoSend = std::make_unique<PhotoSend>(*me);
}

// PhotoSend was built on *me, so it goes before the state it refers to.
SendCouple::~SendCouple() {
    photoSend.reset();
    me.reset();
    partner.reset();
}

PageContext SendCouple::context() {
    PageContext c;
    c.state = me.get();
    c.go = [](NotchTab) {};
    c.editing.get = [this] { return editing; };
    // Counts each write, even one that leaves the value unchanged. Both lambdas hold this, so the
    // context must not outlive the couple.
    c.editing.set = [this](bool value) {
        editing = value;
        ++editingWrites;
    };
    c.clock = &clock;
    c.photoSend = photoSend.get();
    return c;
}

void SendCouple::sync(AppState& side) { await(side.runSync(SyncSource::poll), &clock); }

void SendCouple::roundTrip() {
    // Debounced and quiet uploads fall due within a few seconds.
    advance(4);
    sync(*me);
    // The partner has to sync between my two syncs, so that my last one can find its answer.
    sync(*partner);
    advance(2);
    sync(*me);
}

QString writePicture(const QTemporaryDir& folder, const QString& name, QSize size, Qt::GlobalColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder.filePath(name);
    image.save(path);
    return path;
}

} // namespace vm::test
