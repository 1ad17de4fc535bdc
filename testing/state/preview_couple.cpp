#include "testing/state/preview_couple.h"

#include "store/sealing.h"
#include "testing/mailbox/memory_mailbox.h"

namespace vm {

namespace {
const QString code = QStringLiteral("K7P2QX");
}

PreviewCouple::PreviewCouple(const QString& myName, const QString& partnerName)
    : store_(Settings::inMemory()), partnerStore_(Settings::inMemory()) {
    Diagnostics::Options options;
    options.logsFolder = folder_.filePath(QStringLiteral("logs"));
    options.clock = &clock_;
    options.systemLog = [](const QString&) {};
    diagnostics_ = std::make_unique<Diagnostics>(options);
    mailbox_ = std::make_unique<MemoryMailbox>(clock_);
    partnerMailbox_ = std::make_unique<MemoryMailbox>(clock_, mailbox_->cloud());

    const PrivateKey mine = store_.privateKey(); // made before the pairing is stored, as pairing does
    store_.save(Pairing{store_.myId(), partnerStore_.myId(), partnerName, code, Pairing::Role::inviter,
                        partnerStore_.privateKey().publicKey()},
                QStringLiteral("pairing"));
    store_.defaults().setString(QStringLiteral("myName"), myName);
    key_ = pairKey(mine, partnerStore_.privateKey().publicKey(), code);

    AppState::Environment env(store_, mailbox_.get());
    env.photosFolder = folder_.filePath(QStringLiteral("photos"));
    env.liveRoom = false;
    env.clock = &clock_;
    env.diagnostics = diagnostics_.get();
    state_ = AppState::create(env).state;
}

PreviewCouple::~PreviewCouple() = default;

void PreviewCouple::partnerPublishes(const Outbox& outbox) {
    spawn(partnerMailbox_->putOutbox(seal(outbox.toJson(), *key_), partnerStore_.myId()));
    clock_.runDue();
    spawn(state_->runSync(SyncSource::ping));
    clock_.runDue();
}

} // namespace vm
