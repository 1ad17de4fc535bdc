#include "pages/support/send_couple.h"

#include "support/run_task.h"
#include "testing/state/couple.h"

#include <QImage>

namespace vm::test {

SendSide::SendSide(VirtualClock& c, std::shared_ptr<MemoryCloud> cloud)
    : clock(c), store(Settings::inMemory()), mailbox(c, std::move(cloud)), diagnostics(quietLog(folder, c)) {}

std::unique_ptr<AppState> SendSide::build() {
    AppState::Environment env = stateEnvironment(store, &mailbox, folder, diagnostics.get(), clock);
    env.liveRoom = false;
    return AppState::create(env).state;
}

SendCouple::SendCouple(const QString& partnerName)
    : cloud(MemoryMailbox(clock).cloud()), mySide(clock, cloud), partnerSide(clock, cloud) {
    pairStores(mySide.store, QStringLiteral("Ana"), partnerSide.store, partnerName);
    me = mySide.build();
    partner = partnerSide.build();
    photoSend = std::make_unique<PhotoSend>(*me);
}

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
