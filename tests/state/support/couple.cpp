/*
 * Sets up two paired app states in one process, on one virtual clock and with mailboxes that share
 * one in-memory cloud. Each side has its own settings, folder and log, and records the emojis and
 * hidden changes its state reports. The pairings must be in both stores before the states are
 * built, so a test that passes false can store more data first and then call buildStates. The
 * publishB helpers write sealed records under b's id without involving b's state.
 */
#include "state/support/couple.h"

#include "pairing/pairing_records.h"
#include "store/sealing.h"

#include <QBuffer>
#include <QImage>

namespace vm::test {

Side::Side(VirtualClock& c, std::shared_ptr<MemoryCloud> cloud, QString n)
    : clock(c), name(std::move(n)), store(Settings::inMemory()), mailbox(c, std::move(cloud)) {
    Diagnostics::Options options;
    options.logsFolder = folder.filePath(QStringLiteral("logs"));
    options.clock = &c;
    options.systemLog = [](const QString&) {};
    diagnostics = std::make_unique<Diagnostics>(options);
}

// The state owns the fake room; `room` is only a borrowed pointer, null until the factory runs,
// and dangling once the state lets go of its room. The callbacks capture this side, so it must
// stay in place while the state lives.
AppState::Created Side::create(bool liveRoom) {
    AppState::Environment env(store, &mailbox);
    env.photosFolder = folder.filePath(QStringLiteral("photos"));
    env.liveRoom = liveRoom;
    env.clock = &clock;
    env.diagnostics = diagnostics.get();
    env.decodeKeptPhoto = decodeKeptPhoto;
    room = nullptr;
    env.makeLiveRoom = [this](const SymmetricKey&, Pairing::Role) {
        auto fake = std::make_unique<FakeRoom>();
        room = fake.get();
        return fake;
    };
    AppState::Created created = AppState::create(env);
    if (created.state) {
        created.state->setOnEmojisArrived(
            [this](qint64 n, const QList<SentEmoji>& list) { arrived.append({n, list}); });
        created.state->setOnHiddenChanged([this] { ++hiddenChanges; });
    }
    return created;
}

// Cuts everything up to the first "] " so tests can compare messages without their prefix; a line
// lacking that mark is kept whole.
QStringList Side::texts() const {
    QStringList out;
    for (const QString& line : diagnostics->lines()) {
        const qsizetype at = line.indexOf(QStringLiteral("] "));
        out << (at < 0 ? line : line.mid(at + 2));
    }
    return out;
}

int Side::countLogged(const QString& prefix) const {
    int n = 0;
    for (const QString& t : texts())
        n += t.startsWith(prefix) ? 1 : 0;
    return n;
}

// The two pairings mirror each other: same code, opposite roles, and each holds the other's id,
// name and public key.
Couple::Couple(bool build)
    : cloud(MemoryMailbox(clock).cloud()),
      a(clock, cloud, QStringLiteral("Ana")),
      b(clock, cloud, QStringLiteral("Ben")) {
    const QString code = QStringLiteral("K7P2QX");
    Pairing pa{a.store.myId(), b.store.myId(), b.name, code, Pairing::Role::inviter,
               b.store.privateKey().publicKey()};
    Pairing pb{b.store.myId(), a.store.myId(), a.name, code, Pairing::Role::joiner,
               a.store.privateKey().publicKey()};
    a.store.save(pa, QStringLiteral("pairing"));
    b.store.save(pb, QStringLiteral("pairing"));
    if (build)
        buildStates();
}

void Couple::buildStates() {
    stateA = a.build();
    stateB = b.build();
}

// The code must equal the one in the constructor's pairings, or the states could not open what
// publishB seals.
SymmetricKey Couple::key() const {
    return pairKey(a.store.privateKey(), b.store.privateKey().publicKey(), QStringLiteral("K7P2QX"));
}

void Couple::publishB(const Outbox& outbox) {
    spawn(b.mailbox.putOutbox(seal(outbox.toJson(), key()), b.store.myId()));
    clock.runDue();
}

void Couple::publishB(const Receipts& receipts) {
    spawn(b.mailbox.putReceipts(seal(receipts.toJson(), key()), b.store.myId()));
    clock.runDue();
}

void Couple::startBoth() {
    stateA->start();
    stateB->start();
    clock.runDue();
}

QByteArray jpegBytes(Qt::GlobalColor colour, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace vm::test
