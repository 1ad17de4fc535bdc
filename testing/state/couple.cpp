/*
 * Builds paired machines that share one in-memory cloud and one virtual clock. Stores are paired
 * first, then each side's state is created over its own store, mailbox, folder and log, and then
 * started. Published records are sealed with the couple's pair key and written through b's
 * mailbox; running the clock's due work lets those writes proceed.
 */
#include "testing/state/couple.h"

#include "pairing/pairing_records.h"
#include "store/sealing.h"

#include <QBuffer>
#include <QImage>

namespace vm::test {

QString pairingCode() { return QStringLiteral("K7P2QX"); }

std::unique_ptr<Diagnostics> quietLog(const QTemporaryDir& folder, Clock& clock) {
    Diagnostics::Options options;
    options.logsFolder = folder.filePath(QStringLiteral("logs"));
    options.clock = &clock;
    options.systemLog = [](const QString&) {};
    return std::make_unique<Diagnostics>(options);
}

void storePairing(const LocalStore& mine, const LocalStore& partner, const QString& partnerName, Pairing::Role role,
                  const QString& code) {
    (void)mine.privateKey();
    mine.save(Pairing{mine.myId(), partner.myId(), partnerName, code, role, partner.privateKey().publicKey()},
              QStringLiteral("pairing"));
}

void pairStores(const LocalStore& inviter, const QString& inviterName, const LocalStore& joiner,
                const QString& joinerName, const QString& code) {
    // The names cross over: the inviter's record holds the joiner's name and the other way round,
    // while both hold the same code.
    storePairing(inviter, joiner, joinerName, Pairing::Role::inviter, code);
    storePairing(joiner, inviter, inviterName, Pairing::Role::joiner, code);
}

AppState::Environment stateEnvironment(const LocalStore& store, Mailbox* mailbox, const QTemporaryDir& folder,
                                       Diagnostics* log, Clock& clock) {
    AppState::Environment env(store, mailbox);
    env.photosFolder = folder.filePath(QStringLiteral("photos"));
    env.clock = &clock;
    env.diagnostics = log;
    return env;
}

Side::Side(VirtualClock& c, std::shared_ptr<MemoryCloud> cloud, QString n)
    : clock(c), name(std::move(n)), store(Settings::inMemory()), mailbox(c, std::move(cloud)),
      diagnostics(quietLog(folder, c)) {}

AppState::Created Side::create(bool liveRoom) {
    AppState::Environment env = stateEnvironment(store, &mailbox, folder, diagnostics.get(), clock);
    env.liveRoom = liveRoom;
    env.decodeKeptPhoto = decodeKeptPhoto;
    // Clears the pointer from an earlier create(), so it stays null when no live room gets made.
    room = nullptr;
    env.makeLiveRoom = [this](const SymmetricKey&, Pairing::Role) {
        auto fake = std::make_unique<FakeRoom>();
        // The caller of this factory owns the room; this pointer only borrows it and must not be
        // used once that owner is gone. The lambda also captures this side, which has to stay in
        // place while the factory can be called.
        room = fake.get();
        return fake;
    };
    AppState::Created created = AppState::create(env);
    if (created.state) {
        // Hooked up only after creation succeeded; on failure the state is null and the result
        // goes back to the caller as it is.
        created.state->setOnEmojisArrived(
            [this](qint64 n, const QList<SentEmoji>& list) { arrived.append({n, list}); });
        created.state->setOnHiddenChanged([this] { ++hiddenChanges; });
    }
    return created;
}

QStringList Side::texts() const {
    QStringList out;
    for (const QString& line : diagnostics->lines()) {
        // Cuts at the first "] " only, so "[a] b] c" gives "b] c". A line without that mark is
        // kept whole.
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

Couple::Couple(bool build)
    : cloud(MemoryMailbox(clock).cloud()),
      a(clock, cloud, QStringLiteral("Ana")),
      b(clock, cloud, QStringLiteral("Ben")) {
    pairStores(a.store, a.name, b.store, b.name);
    if (build)
        buildStates();
}

void Couple::buildStates() {
    stateA = a.build();
    stateB = b.build();
}

SymmetricKey Couple::key() const {
    // Uses the default code, which matches because the constructor pairs the stores with the
    // default too. Another code there would need the same one here.
    return pairKey(a.store.privateKey(), b.store.privateKey().publicKey(), pairingCode());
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
    // Runs once both have started, so work due from either side is handled in the same pass.
    clock.runDue();
}

QByteArray jpegBytes(Qt::GlobalColor colour, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it must be filled before it is encoded.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace vm::test
