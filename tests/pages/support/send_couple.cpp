#include "pages/support/send_couple.h"

#include "pairing/pairing_records.h"
#include "support/run_task.h"

#include <QImage>

namespace vm::test {

SendSide::SendSide(VirtualClock& c, std::shared_ptr<MemoryCloud> cloud)
    : clock(c), store(Settings::inMemory()), mailbox(c, std::move(cloud)) {
    Diagnostics::Options options;
    options.logsFolder = folder.filePath(QStringLiteral("logs"));
    options.clock = &c;
    options.systemLog = [](const QString&) {};
    diagnostics = std::make_unique<Diagnostics>(options);
}

std::unique_ptr<AppState> SendSide::build() {
    AppState::Environment env(store, &mailbox);
    env.photosFolder = folder.filePath(QStringLiteral("photos"));
    env.liveRoom = false;
    env.clock = &clock;
    env.diagnostics = diagnostics.get();
    return AppState::create(env).state;
}

SendCouple::SendCouple(const QString& partnerName)
    : cloud(MemoryMailbox(clock).cloud()), mySide(clock, cloud), partnerSide(clock, cloud) {
    const QString code = QStringLiteral("K7P2QX");
    // Both keys exist before either pairing is stored, as after a real pairing.
    mySide.store.privateKey();
    partnerSide.store.privateKey();
    mySide.store.save(Pairing{mySide.store.myId(), partnerSide.store.myId(), partnerName, code,
                              Pairing::Role::inviter, partnerSide.store.privateKey().publicKey()},
                      QStringLiteral("pairing"));
    partnerSide.store.save(Pairing{partnerSide.store.myId(), mySide.store.myId(), QStringLiteral("Ana"), code,
                                   Pairing::Role::joiner, mySide.store.privateKey().publicKey()},
                           QStringLiteral("pairing"));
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
