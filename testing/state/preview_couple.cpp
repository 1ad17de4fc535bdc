/*
 * Sets up one couple state and a partner who is only a store and a mailbox on the same cloud. The
 * constructor pairs them and derives the key that partnerPublishes() later seals with.
 */
#include "testing/state/preview_couple.h"

#include "store/sealing.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/state/couple.h"

namespace vm {

PreviewCouple::PreviewCouple(const QString& myName, const QString& partnerName)
    : store_(Settings::inMemory()), partnerStore_(Settings::inMemory()) {
    diagnostics_ = test::quietLog(folder_, clock_);
    mailbox_ = std::make_unique<MemoryMailbox>(clock_);
    partnerMailbox_ = std::make_unique<MemoryMailbox>(clock_, mailbox_->cloud());

    // Only this side stores a pairing, since no state is ever built over the partner's store.
    test::storePairing(store_, partnerStore_, partnerName, Pairing::Role::inviter);
    store_.defaults().setString(QStringLiteral("myName"), myName);
    key_ = pairKey(store_.privateKey(), partnerStore_.privateKey().publicKey(), test::pairingCode());

    AppState::Environment env = test::stateEnvironment(store_, mailbox_.get(), folder_, diagnostics_.get(), clock_);
    env.liveRoom = false;
    state_ = AppState::create(env).state;
}

PreviewCouple::~PreviewCouple() = default;

void PreviewCouple::partnerPublishes(const Outbox& outbox) {
    spawn(partnerMailbox_->putOutbox(seal(outbox.toJson(), *key_), partnerStore_.myId()));
    // The upload has to run before the sync starts, or the sync could miss the new outbox. The
    // second call then runs the sync's own due work.
    clock_.runDue();
    spawn(state_->runSync(SyncSource::ping));
    clock_.runDue();
}

} // namespace vm
