// The pairing handshake end to end: three installs on the real velmarin-cloud (loopback).

#include "mailbox/cloud_store.h"
#include "pairing/pairing_service.h"
#include "platform/keychain.h"
#include "store/diagnostics.h"
#include "store/sealing.h"
#include "pairing/support/outcome.h"
#include "cloud_process/cloud_process.h"
#include "testing/platform/memory_keychain.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vm {
namespace {

// One install: in-memory settings and keychain, its own account, a CloudStore on the service.
// Requests run in real time; the service's 3 s polls run on a virtual clock the test advances.
struct Install {
    Install(const QString& base, Diagnostics& log, VirtualClock& polls)
        : store(Settings::inMemory(), std::make_shared<MemoryKeychain>(), QStringLiteral("Velmarin")),
          mailbox(std::make_shared<CloudDatabase>(CloudDatabase::Options{
                      QUrl(base),
                      CloudDatabase::tokenText(store.accountToken())}),
                  60, &log),
          service(mailbox, store, polls) {}

    std::optional<Pairing> storedPairing() const {
        return store.load<Pairing>(QString::fromLatin1(LocalStore::Key::pairing));
    }

    LocalStore store;
    CloudStore mailbox;
    PairingService service;
};

// Runs a task to its end: requests in real time, each poll of a wait 3 virtual seconds apart.
template <class T>
test::OutcomeOf<T> finish(Task<T> task, VirtualClock& polls) {
    auto out = test::start(std::move(task));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            polls.advance(PairingService::pollInterval);
            return out->done;
        },
        20000));
    return *out;
}

Diagnostics::Options logOptions(const QString& folder) {
    Diagnostics::Options options;
    options.logsFolder = folder;
    return options;
}

class PairingOnTheService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logs.isValid());
        ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    }

    test::CloudProcess cloud;
    QTemporaryDir logs;
    Diagnostics log{logOptions(logs.path())};
    VirtualClock polls;
};

TEST_F(PairingOnTheService, TwoInstallsPairAndAThirdCannotAnswerOrTakeTheCode) {
    Install ana(cloud.httpBase(), log, polls);
    Install ben(cloud.httpBase(), log, polls);
    Install eve(cloud.httpBase(), log, polls); // saw the code over Ben's shoulder

    const QString code = finish(ana.service.createInvite("Ana"), polls).value.value();
    const Invite shown = finish(ben.service.lookUpInvite(code.toLower(), Clock::system().now()), polls).value.value();
    EXPECT_EQ(shown.inviterName, "Ana");
    EXPECT_EQ(shown.inviterKey, ana.store.privateKey().publicKey());
    ASSERT_TRUE(finish(ben.service.join(code.toLower(), "Ben"), polls).value);
    ASSERT_TRUE(finish(eve.service.join(code, "Eve"), polls).value);

    const Join request = finish(ana.service.waitForJoin(code, {}), polls).value.value();
    EXPECT_EQ(request.joinerName, "Ben");
    const Join eveRequest =
        finish(ana.service.waitForJoin(code, {ben.store.myId()}), polls).value.value();
    EXPECT_EQ(eveRequest.joinerName, "Eve");

    // Eve can neither answer for Ana nor put her own invite under the code.
    for (const Join& target : {request, eveRequest}) {
        EXPECT_TRUE(finish(eve.service.approve(target, code), polls).failedWith<CloudError>());
        EXPECT_TRUE(finish(eve.service.decline(target, code), polls).failedWith<CloudError>());
    }
    EXPECT_TRUE(finish(eve.mailbox.putInvite(shown, code), polls).failedWith<MailboxError>());
    const auto stillWaiting = finish(ben.service.checkApproval(code, shown), polls);
    ASSERT_TRUE(stillWaiting.value);
    EXPECT_EQ(*stillWaiting.value, std::nullopt);

    const Pairing anas = finish(ana.service.approve(request, code), polls).value.value();
    EXPECT_EQ(finish(ana.service.approve(request, code), polls).value, anas); // a repeat
    const Pairing bens = finish(ben.service.waitForApproval(code, shown), polls).value.value();

    EXPECT_EQ(anas, (Pairing{ana.store.myId(), ben.store.myId(), "Ben", code, Pairing::Role::inviter,
                             ben.store.privateKey().publicKey()}));
    EXPECT_EQ(bens, (Pairing{ben.store.myId(), ana.store.myId(), "Ana", code, Pairing::Role::joiner,
                             ana.store.privateKey().publicKey()}));
    EXPECT_EQ(ana.storedPairing(), anas);
    EXPECT_EQ(ben.storedPairing(), bens);
    EXPECT_EQ(pairKey(ana.store.privateKey(), anas.partnerKey, anas.code),
              pairKey(ben.store.privateKey(), bens.partnerKey, bens.code));

    // Eve learns the code is used, and cannot make Ana's approval her own.
    EXPECT_EQ(finish(eve.service.waitForApproval(code, shown), polls).pairingError(), PairingError::usedCode);
    EXPECT_TRUE(finish(eve.service.approve(request, code), polls).error);
    EXPECT_EQ(eve.storedPairing(), std::nullopt);
}

} // namespace
} // namespace vm
