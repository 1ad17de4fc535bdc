// The behaviour every Mailbox must share, run against the in-memory mailbox and against
// CloudStore on a real velmarin-cloud, so the stand-in that other tests use cannot drift from
// the real thing.

#include "mailbox/cloud_store.h"
#include "pairing/pairing_records.h"
#include "platform/cloud_push.h"
#include "mailbox/support/cloud_fixture.h"
#include "testing/mailbox/memory_mailbox.h"

#include <gtest/gtest.h>

#include <functional>

namespace vm {
namespace {

using test::newCode;
using test::newOwnerId;

// Equality goes member by member, so a test can compare a whole vector of pushes, badge flags
// included. The stream operator makes a failed comparison readable.
struct Push {
    QString id;
    bool badge;
    friend bool operator==(const Push&, const Push&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Push& p) {
        return os << p.id.toStdString() << (p.badge ? " (badge)" : "");
    }
};

// What the contract tests need from an implementation. The backend owns the mailboxes it hands
// out, so a reference from newAccount() stays valid until the backend goes.
class Backend {
public:
    virtual ~Backend() = default;
    // A new account (another install) on the same cloud.
    virtual Mailbox& newAccount() = 0;
    // Collects the pushes of `account` into `out` from now on.
    virtual void collectPushes(Mailbox& account, std::vector<Push>& out) = 0;
    // The time that creation dates are compared with, which is not the virtual clock on every
    // backend.
    virtual Date now() = 0;

    // Blocks until the task is done and lets its exception through, which failureOf() relies on.
    template <class T>
    T run(Task<T> task) { return test::await(std::move(task), &clock); }
    bool pumpUntil(const std::function<bool()>& cond) { return test::pumpUntil(cond, &clock); }

    // Being a base member, it is destroyed after the accounts and channels of the derived classes,
    // which are given a reference or pointer to it.
    VirtualClock clock;
};

class MemoryBackend final : public Backend {
public:
    Mailbox& newAccount() override {
        // cloud_ is still null for the first account. The cloud that mailbox reports is then kept
        // and given to the next one, so all accounts of one backend see the same records.
        accounts_.push_back(std::make_unique<MemoryMailbox>(clock, cloud_));
        cloud_ = accounts_.back()->cloud();
        return *accounts_.back();
    }
    void collectPushes(Mailbox& account, std::vector<Push>& out) override {
        // The cast holds only for mailboxes from this backend's newAccount(). `out` is captured by
        // reference, so it has to be alive whenever a push arrives.
        static_cast<MemoryMailbox&>(account).onPush = [&out](QString id, bool badge) { out.push_back({id, badge}); };
    }
    Date now() override { return clock.now(); }

private:
    std::shared_ptr<MemoryCloud> cloud_;
    std::vector<std::unique_ptr<MemoryMailbox>> accounts_;
};

class CloudBackend final : public Backend {
public:
    explicit CloudBackend(QString base) : base_(std::move(base)) {}
    Mailbox& newAccount() override {
        // Each account gets a database with its own new token. The shared base address is what
        // puts the accounts on the same cloud.
        auto db = std::make_shared<CloudDatabase>(CloudDatabase::Options{QUrl(base_), test::newToken(), &clock});
        accounts_.push_back(std::make_unique<CloudStore>(db, 60, &log_.diagnostics()));
        return *accounts_.back();
    }
    void collectPushes(Mailbox& account, std::vector<Push>& out) override {
        auto& db = *static_cast<CloudStore&>(account).database();
        auto channel = std::make_unique<CloudPushChannel>(QUrl(base_), db.token(), clock);
        // Connected before start(), so that no push can arrive unheard.
        QObject::connect(channel.get(), &CloudPushChannel::pushed,
                         [&out](QString id, bool badge) { out.push_back({id, badge}); });
        channel->start();
        // Waits for the channel to be ready, so a write made right after this call is not missed.
        // A failed ASSERT leaves only this function: the calling test runs on, without a channel.
        ASSERT_TRUE(pumpUntil([&] { return channel->isReady(); }));
        // Ownership moves to the backend because the channel would otherwise be destroyed on
        // return and the pushes would end with it.
        channels_.push_back(std::move(channel));
    }
    // The service runs as a process of its own and dates records by real time, which the virtual
    // clock does not move.
    Date now() override { return Clock::system().now(); }

private:
    QString base_;
    // Declared before the stores, so it outlives them: each holds a pointer to its diagnostics.
    test::TestLog log_;
    std::vector<std::unique_ptr<CloudStore>> accounts_;
    std::vector<std::unique_ptr<CloudPushChannel>> channels_;
};

class MailboxContract : public ::testing::TestWithParam<const char*> {
protected:
    // One service process serves the whole suite, so records of earlier tests are still there.
    // Tests therefore use new ids and codes instead of fixed ones.
    static void SetUpTestSuite() { service_ = test::startService(); }
    static void TearDownTestSuite() { service_.reset(); }

    void SetUp() override {
        // The parameter is a C string. Converting it compares the text and not the pointers.
        if (std::string(GetParam()) == "memory")
            backend_ = std::make_unique<MemoryBackend>();
        else
            backend_ = std::make_unique<CloudBackend>(service_->httpBase());
    }

    // Runs the task and returns the domain and code of its failure (-1 when it succeeds).
    template <class T>
    std::pair<QString, int> failureOf(Task<T> task) {
        // Only Error is turned into a result. Any other exception passes through and fails the
        // test.
        try {
            backend_->run(std::move(task));
        } catch (const Error& e) {
            return {e.domain(), e.code()};
        }
        // An empty domain with -1 means success, the same pair that the join test calls `ok`.
        return {QString(), -1};
    }

    static inline std::unique_ptr<test::CloudProcess> service_;
    std::unique_ptr<Backend> backend_;
};

const std::pair<QString, int> alreadyExists{QString::fromLatin1(MailboxError::domainName), MailboxError::alreadyExists};
const std::pair<QString, int> permissionFailure{QString::fromLatin1(CloudError::domainName), CloudError::permissionFailure};
const std::pair<QString, int> unknownItem{QString::fromLatin1(CloudError::domainName), CloudError::unknownItem};

Invite inviteOf(const QString& id, const QString& name) { return Invite{id, name, QByteArray(32, 'k'), Date{}}; }
// The key's byte is the length of the name, so "Cy" gets 32 bytes of 2. The five joins that are
// accepted have names of one to five letters and thus five different keys.
Join joinOf(const QString& id, const QString& name) { return Join{id, name, QByteArray(32, char(name.size()))}; }

TEST_P(MailboxContract, OutboxAndReceiptsReadBackAsLastWritten) {
    Mailbox& me = backend_->newAccount();
    Mailbox& partner = backend_->newAccount();
    const QString id = newOwnerId();
    using Pair = OutboxAndReceipts;
    // Steps build on each other, and `expected` is the full state after the write. After "o2" the
    // receipts must still be "r1", so writing one half must not clear the other.
    struct Step {
        std::function<Task<void>()> write;
        Pair expected;
    };
    const std::vector<Step> steps{
        {nullptr, Pair{}},
        {[&] { return me.putOutbox("o1", id); }, Pair{"o1", std::nullopt}},
        {[&] { return me.putReceipts("r1", id); }, Pair{"o1", "r1"}},
        {[&] { return me.putOutbox("o2", id); }, Pair{"o2", "r1"}},
    };
    for (const Step& step : steps) {
        // The first step has no write: it reads an id nobody has written to, which must give an
        // empty pair and not a failure.
        if (step.write)
            backend_->run(step.write());
        EXPECT_EQ(backend_->run(partner.fetchOutboxAndReceipts(id)), step.expected);
    }
    EXPECT_EQ(backend_->run(partner.fetchOutboxAndReceipts(newOwnerId())), Pair{});
}

TEST_P(MailboxContract, PhotoReadsBackAndIsAbsentForOthers) {
    Mailbox& me = backend_->newAccount();
    const QString id = newOwnerId();
    const QByteArray sealed(300 * 1024, '\x5a');
    backend_->run(me.putPhoto(sealed, id));
    EXPECT_EQ(backend_->run(me.fetchPhoto(id)), sealed);
    EXPECT_EQ(backend_->run(me.fetchPhoto(newOwnerId())), std::nullopt);
}

TEST_P(MailboxContract, InviteIsCreateOnly) {
    Mailbox& inviter = backend_->newAccount();
    Mailbox& other = backend_->newAccount();
    const QString code = newCode();
    const Date before = backend_->now();
    const Invite invite = inviteOf(newOwnerId(), QStringLiteral("Ana"));
    backend_->run(inviter.putInvite(invite, code));

    EXPECT_EQ(failureOf(other.putInvite(inviteOf(newOwnerId(), QStringLiteral("Eve")), code)), alreadyExists);
    // Even the same account repeating the identical invite is refused, so a retry shows up as
    // alreadyExists.
    EXPECT_EQ(failureOf(inviter.putInvite(invite, code)), alreadyExists);

    const auto read = backend_->run(other.fetchInvite(code));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->inviterId, invite.inviterId);
    EXPECT_EQ(read->inviterName, QStringLiteral("Ana"));
    EXPECT_EQ(read->inviterKey, invite.inviterKey);
    // Checked against the backend's own clock and not against invite.createdAt, with a minute of
    // tolerance.
    EXPECT_NEAR(read->createdAt.seconds, before.seconds, 60);
    EXPECT_EQ(backend_->run(other.fetchInvite(newCode())), std::nullopt);
}

TEST_P(MailboxContract, JoinTakesTheFirstFreeOfFiveSlots) {
    Mailbox& inviter = backend_->newAccount();
    const QString code = newCode();
    backend_->run(inviter.putInvite(inviteOf(newOwnerId(), QStringLiteral("Ana")), code));

    std::vector<Join> joins;
    // Records the join before trying it, so `joins` also holds one that is refused, and the caller
    // must take it out again.
    auto join = [&](const QString& name) {
        Mailbox& joiner = backend_->newAccount();
        joins.push_back(joinOf(newOwnerId(), name));
        return failureOf(joiner.putJoin(joins.back(), code));
    };
    const std::pair<QString, int> ok{QString(), -1};
    EXPECT_EQ(join(QStringLiteral("B")), ok);
    EXPECT_EQ(join(QStringLiteral("Cy")), ok);
    // Joined without the lambda because the same account and join are needed again below.
    Mailbox& third = backend_->newAccount();
    const Join d = joinOf(newOwnerId(), QStringLiteral("Dee"));
    backend_->run(third.putJoin(d, code));
    joins.push_back(d);
    EXPECT_EQ(backend_->run(inviter.fetchJoins(code)), joins); // slot 2 after 0 and 1
    // The refused repeat must not use up a slot: three are taken here, and the next two joins
    // still have to fit into five.
    EXPECT_EQ(failureOf(third.putJoin(d, code)), alreadyExists);

    EXPECT_EQ(join(QStringLiteral("Eddy")), ok);
    EXPECT_EQ(join(QStringLiteral("Fiona")), ok);
    // The sixth join finds every slot taken and fails with a pairing error, not with the mailbox's
    // alreadyExists.
    const auto full = join(QStringLiteral("Gus"));
    joins.pop_back();
    EXPECT_EQ(full, std::make_pair(QString::fromLatin1(PairingError::errorDomain), int(PairingError::usedCode)));
    EXPECT_EQ(backend_->run(inviter.fetchJoins(code)), joins);
    EXPECT_EQ(backend_->run(inviter.fetchJoins(newCode())), std::vector<Join>{});
}

TEST_P(MailboxContract, OnlyTheInviterApprovesOrDeclines) {
    Mailbox& inviter = backend_->newAccount();
    Mailbox& joiner = backend_->newAccount();
    const QString code = newCode();
    const QString joinerId = newOwnerId();
    const QString strangerId = newOwnerId();
    backend_->run(inviter.putInvite(inviteOf(newOwnerId(), QStringLiteral("Ana")), code));
    backend_->run(joiner.putJoin(joinOf(joinerId, QStringLiteral("Bo")), code));

    // The joiner cannot approve itself or decline a rival.
    EXPECT_EQ(failureOf(joiner.putApproval(joinerId, code)), permissionFailure);
    // The stranger has never joined. The inviter's decline of the same id succeeds below, so the
    // refusal here is about who asks.
    EXPECT_EQ(failureOf(joiner.putDecline(strangerId, code)), permissionFailure);
    EXPECT_EQ(backend_->run(joiner.fetchApproval(code)), std::nullopt);
    EXPECT_FALSE(backend_->run(joiner.isDeclined(strangerId, code)));
    // Nothing to answer without an invite.
    EXPECT_EQ(failureOf(inviter.putApproval(joinerId, newCode())), unknownItem);

    backend_->run(inviter.putDecline(strangerId, code));
    EXPECT_EQ(failureOf(inviter.putDecline(strangerId, code)), alreadyExists);
    EXPECT_TRUE(backend_->run(joiner.isDeclined(strangerId, code)));
    EXPECT_FALSE(backend_->run(joiner.isDeclined(joinerId, code)));

    backend_->run(inviter.putApproval(joinerId, code));
    // A code takes one approval, whoever it names. The first one stands, as the read below shows.
    EXPECT_EQ(failureOf(inviter.putApproval(strangerId, code)), alreadyExists);
    EXPECT_EQ(backend_->run(joiner.fetchApproval(code)), joinerId);
}

TEST_P(MailboxContract, AnotherAccountCannotWriteOrClaimSomeonesRecords) {
    Mailbox& owner = backend_->newAccount();
    Mailbox& other = backend_->newAccount();
    const QString id = newOwnerId();
    // This single write claims the id for the account. The attempts below also cover receipts,
    // photo and invite, which the owner never wrote.
    backend_->run(owner.putOutbox("mine", id));

    const std::vector<std::pair<const char*, std::function<Task<void>()>>> attempts{
        {"overwrite the outbox", [&] { return other.putOutbox("planted", id); }},
        {"write receipts under the id", [&] { return other.putReceipts("planted", id); }},
        {"write a photo under the id", [&] { return other.putPhoto("planted", id); }},
        {"invite under the id", [&] { return other.putInvite(inviteOf(id, QStringLiteral("Eve")), newCode()); }},
    };
    // The invite attempt uses a new code, so its refusal can only come from the inviter id and not
    // from a code already in use.
    for (const auto& [what, attempt] : attempts)
        EXPECT_EQ(failureOf(attempt()), permissionFailure) << what;
    // Reading is open to other accounts, and the refused writes have left nothing behind.
    EXPECT_EQ(backend_->run(other.fetchOutboxAndReceipts(id)), (OutboxAndReceipts{"mine", std::nullopt}));
    EXPECT_EQ(backend_->run(other.fetchPhoto(id)), std::nullopt);
}

TEST_P(MailboxContract, PartnersOutboxPushesTwiceAndReceiptsNever) {
    Mailbox& me = backend_->newAccount();
    Mailbox& partner = backend_->newAccount();
    const QString partnerId = newOwnerId();
    std::vector<Push> pushes;
    // Collecting starts before the subscription and the writes, so every push that follows is
    // seen.
    backend_->collectPushes(me, pushes);
    backend_->run(me.subscribeForPings(partnerId));

    // Receipts first: a push from them would arrive before the outbox's.
    backend_->run(partner.putReceipts("seen", partnerId));
    backend_->run(partner.putOutbox("news", partnerId));
    ASSERT_TRUE(backend_->pumpUntil([&] { return pushes.size() >= 2; }));
    // The two pushes may arrive in either order. Sorted by id, "fast-" comes before "outbox-".
    std::sort(pushes.begin(), pushes.end(), [](const Push& a, const Push& b) { return a.id < b.id; });
    // One outbox write gives two pushes, and only the "fast-" one carries the badge. Comparing the
    // whole list also catches a push caused by the receipts.
    EXPECT_EQ(pushes, (std::vector<Push>{{QStringLiteral("fast-") + partnerId, true},
                                         {QStringLiteral("outbox-") + partnerId, false}}));
    EXPECT_TRUE(backend_->run(me.isAccountAvailable()));
}

// Every test runs once per value, and the value becomes the suffix of the test's name. GoogleTest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, MailboxContract, ::testing::Values("memory", "cloud"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace vm
