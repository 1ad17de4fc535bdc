/*
 * Drives the pairing service through inviting, looking up, joining, approving and declining, with
 * no network and no real waiting. Several machines, each with its own account and store, meet on
 * one in-memory cloud, and scripted random indices decide which codes they create. Tasks that can
 * finish at once go through run(), while waits are begun with start() and moved along by advancing
 * the shared virtual clock one poll interval at a time. Call counters on the mailboxes show how
 * often the service went to the cloud.
 */
#include "pairing/pairing_service.h"

#include "platform/cloud_database.h"
#include "store/sealing.h"
#include "pairing/support/outcome.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

namespace vm {
namespace {

using test::start;

// A random source that plays back the indices it is given, then zeros.
struct Script {
    std::deque<quint32> indices;
    // The returned function keeps a pointer to this Script, so the Script must outlive it and stay
    // at the same address.
    PairingService::RandomSource source() {
        return [this](quint32) {
            // Running dry gives index 0, the symbol A, so a code that was not scripted comes out
            // as AAAAAA.
            if (indices.empty())
                return quint32(0);
            const quint32 i = indices.front();
            indices.pop_front();
            return i;
        };
    }
    // Queues the indices that spell `code`.
    void spell(const QString& code) {
        // Spelling A9JPZ2 queues 0, 31, 8, 13, 23, 24. A symbol outside the alphabet would be
        // found at -1 and become a huge index, so scripted codes must keep to the alphabet.
        for (QChar c : code)
            indices.push_back(quint32(QByteArray(PairingService::alphabet).indexOf(char(c.unicode()))));
    }
};

// One machine: its own account on the shared cloud, its own store and service.
struct Machine {
    // A null cloud gives the machine a fresh one of its own; passing another machine's
    // mailbox.cloud() puts both on the same one.
    Machine(VirtualClock& clock, std::shared_ptr<MemoryCloud> cloud)
        : mailbox(clock, std::move(cloud)), store(Settings::inMemory()),
          service(mailbox, store, clock, script.source()) {}
    std::optional<Pairing> storedPairing() const {
        return store.load<Pairing>(QString::fromLatin1(LocalStore::Key::pairing));
    }
    std::optional<QString> myName() const { return store.defaults().string(PairingService::myNameKey); }

    // Declared before the service because members are built in this order, and the service's
    // construction uses the script, mailbox and store.
    Script script;
    MemoryMailbox mailbox;
    LocalStore store;
    PairingService service;
};

class PairingServiceTest : public ::testing::Test {
protected:
    // Runs a task that needs no time to pass and returns what it came to.
    template <class T>
    auto run(Task<T> task) {
        // The task runs to its first suspension, then runDue() resumes whatever is due without
        // moving time. A task still waiting for a poll therefore fails the check on done instead
        // of hanging the test.
        auto out = start(std::move(task));
        clock.runDue();
        EXPECT_TRUE(out->done);
        return *out;
    }
    QString invite(Machine& m, const QString& code, const QString& name = "Ana") {
        // Queued right before the call, because the service takes indices from the front: any left
        // over from an earlier code would be used first.
        m.script.spell(code);
        return run(m.service.createInvite(name)).value.value();
    }
    // The request this machine's join should produce, built from its own id and key, to compare
    // with or to answer directly.
    Join joinOf(Machine& m, const QString& name) {
        return Join{m.store.myId(), name, m.store.privateKey().publicKey()};
    }

    // The clock comes before the machines that use it, and the inviter before the two that take
    // its cloud.
    VirtualClock clock;
    Machine inviter{clock, nullptr};
    Machine joiner{clock, inviter.mailbox.cloud()};
    Machine other{clock, inviter.mailbox.cloud()}; // a third account that knows the code
};

// Normalizing does not judge a code: a short one such as ABC passes through, and refusing it is
// left to the lookup.
TEST(PairingCode, NormalizingUppercasesAndDropsBlanksAndHyphens) {
    const struct {
        QString typed, normalized;
    } cases[] = {
        {" ab-cd ef ", "ABCDEF"},
        {"k7m\tpq2\n", "K7MPQ2"},
        {"--a-b-c--", "ABC"},
        {"abcdeo", "ABCDEO"}, // not checked against the alphabet
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairingService::normalizeCode(c.typed), c.normalized) << c.typed.toStdString();
}

TEST(PairingCode, CodesAreSixSymbolsOfTheAlphabetDrawnUniformly) {
    VirtualClock clock;
    MemoryMailbox mailbox(clock);
    const QByteArray alphabet(PairingService::alphabet);
    ASSERT_EQ(alphabet.size(), 32);

    Script script;
    // Each index picks the symbol at that place, including both ends: 0 is A, 31 is 9, 8 is J, 13
    // is P, 23 is Z and 24 is 2.
    script.indices = {0, 31, 8, 13, 23, 24};
    EXPECT_EQ(PairingService(mailbox, LocalStore(Settings::inMemory()), clock, script.source()).generateCode(),
              "A9JPZ2");
    // This source returns its own bound, one past the last index, which must throw and not read
    // beyond the alphabet.
    EXPECT_THROW(PairingService(mailbox, LocalStore(Settings::inMemory()), clock, [](quint32 n) { return n; })
                     .generateCode(),
                 std::out_of_range);

    // The real source: each symbol about equally often (a 7-sigma band, so this never flakes).
    PairingService service(mailbox, LocalStore(Settings::inMemory()), clock);
    std::map<char, int> counts;
    const int codes = 3000;
    for (int i = 0; i < codes; ++i) {
        const QString code = service.generateCode();
        ASSERT_EQ(code.size(), 6);
        for (QChar c : code) {
            ASSERT_TRUE(alphabet.contains(char(c.unicode()))) << code.toStdString();
            ++counts[char(c.unicode())];
        }
    }
    // The loop above only proves that drawn symbols belong to the alphabet; this proves that all
    // 32 were drawn.
    EXPECT_EQ(counts.size(), 32u);
    // 3000 codes of 6 symbols over 32 gives 562.5 of each, and the 30 % band accepts counts from
    // 394 to 731.
    const double expected = codes * 6 / 32.0;
    for (const auto& [symbol, n] : counts)
        EXPECT_NEAR(n, expected, 0.3 * expected) << symbol;
}

TEST_F(PairingServiceTest, CreateInviteTriesThreeCodesAndKeepsTheNameOnlyOnSuccess) {
    const QString taken[] = {"TAKEN2", "TAKEN3", "TAKEN4"};
    // The other machine takes the first takenCount codes, and this one is scripted to draw those
    // same codes before the free one. With 2 taken it tries TAKEN2, TAKEN3 and FRESH5, which is
    // three puts and a success. With 3 taken the attempts run out before FRESH5 is reached.
    for (int takenCount = 0; takenCount <= 3; ++takenCount) {
        SCOPED_TRACE(takenCount);
        Machine squatter(clock, nullptr); // a fresh cloud each time
        Machine me(clock, squatter.mailbox.cloud());
        for (int i = 0; i < takenCount; ++i) {
            squatter.script.spell(taken[i]);
            ASSERT_TRUE(run(squatter.service.createInvite("Squatter")).value);
            me.script.spell(taken[i]);
        }
        me.script.spell("FRESH5");
        auto out = start(me.service.createInvite("Ana"));
        clock.runDue();
        ASSERT_TRUE(out->done);
        // Calls are counted per mailbox, so the other machine's own puts do not show up here.
        EXPECT_EQ(me.mailbox.calls(MemoryMailbox::Op::putInvite), std::min(takenCount + 1, 3));
        if (takenCount < 3) {
            EXPECT_EQ(out->value, "FRESH5");
            EXPECT_EQ(me.myName(), "Ana");
            const auto invite = run(me.mailbox.fetchInvite("FRESH5")).value;
            // The outer optional says the fetch succeeded, the inner one that an invite exists
            // under the code.
            ASSERT_TRUE(invite && *invite);
            EXPECT_EQ((*invite)->inviterId, me.store.myId());
            EXPECT_EQ((*invite)->inviterKey, me.store.privateKey().publicKey());
        } else {
            EXPECT_TRUE(out->failedWith<MailboxError>());
            EXPECT_EQ(me.myName(), std::nullopt);
        }
    }

    // Any other failure ends it at once.
    inviter.mailbox.failNext(MemoryMailbox::Op::putInvite, CloudError(CloudError::networkFailure, "offline"));
    const auto out = run(inviter.service.createInvite("Ana"));
    EXPECT_TRUE(out.failedWith<CloudError>());
    // This machine has made no earlier put in this test, so a total of 1 means the network failure
    // was not retried.
    EXPECT_EQ(inviter.mailbox.calls(MemoryMailbox::Op::putInvite), 1);
    EXPECT_EQ(inviter.myName(), std::nullopt);
}

TEST_F(PairingServiceTest, LookUpChecksLengthExistenceAndAge) {
    clock.setNow(Date{700000000});
    invite(inviter, "ABCDEF");
    // Ages are added to this time and passed in as the present, so the clock itself stays put. The
    // limit is 86400 seconds: an invite is good at 86399 and expired at 86400.
    const Date made = clock.now();
    // The call count tells where a code is refused. Wrong lengths and symbols other than plain
    // letters and digits stop before the cloud; ABCDEO has the right form, so it costs one fetch
    // that finds nothing. ABCDß has five characters but upper-cases to the six of ABCDSS, which
    // must not get through.
    const struct {
        const char* name;
        QString typed;
        double age;
        std::optional<PairingError::Code> error;
        int cloudCalls;
    } cases[] = {
        {"typed loosely, a second before expiry", " ab-cd ef ", 86399, std::nullopt, 1},
        {"made in this machine's future", "ABCDEF", -3600, std::nullopt, 1},
        {"a day old", "ABCDEF", 86400, PairingError::expiredCode, 1},
        {"five symbols", "ABCDE", 0, PairingError::invalidCode, 0},
        {"seven symbols", "ABCDEFG", 0, PairingError::invalidCode, 0},
        {"punctuation", "ABC!EF", 0, PairingError::invalidCode, 0},
        {"Cyrillic look-alikes", "АВСDEF", 0, PairingError::invalidCode, 0},
        {"a letter that upper-cases to two", "ABCDß", 0, PairingError::invalidCode, 0},
        {"full-width letters", "ＡＢＣＤＥＦ", 0, PairingError::invalidCode, 0},
        {"no such invite", "ABCDEO", 0, PairingError::invalidCode, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on across the rows, so each row measures its own difference.
        const int before = joiner.mailbox.calls(MemoryMailbox::Op::fetchInvite);
        const auto out = run(joiner.service.lookUpInvite(c.typed, made.adding(c.age)));
        // pairingError() is also empty for other kinds of failure, which is why the rows without
        // an error go on to assert a value.
        EXPECT_EQ(out.pairingError(), c.error);
        EXPECT_EQ(joiner.mailbox.calls(MemoryMailbox::Op::fetchInvite) - before, c.cloudCalls);
        if (!c.error) {
            ASSERT_TRUE(out.value);
            EXPECT_EQ(out.value->inviterId, inviter.store.myId());
            EXPECT_EQ(out.value->inviterName, "Ana");
        }
    }
}

TEST_F(PairingServiceTest, BothSidesStoreTheSamePairingAndDeriveTheSameKey) {
    const QString code = invite(inviter, "K7MPQ2");
    // The joiner's side types the code loosely from here on; both stored pairings must still hold
    // K7MPQ2, since the key is derived from the code too.
    const Invite shown = *run(joiner.service.lookUpInvite("k7m-pq2", clock.now())).value;
    ASSERT_TRUE(run(joiner.service.join("k7m-pq2", "Ben")).value);
    ASSERT_TRUE(run(joiner.service.join("K7MPQ2", "Ben")).value); // again: still one slot
    EXPECT_EQ(joiner.myName(), "Ben");

    // Started before the inviter has answered, so its first check finds nothing and it sleeps
    // until the clock is advanced below.
    auto approval = start(joiner.service.waitForApproval(" k7mpq2", shown));
    // The join is already in the cloud, so this wait ends at its first fetch and run() is enough.
    const Join request = *run(inviter.service.waitForJoin(code, {})).value;
    EXPECT_EQ(request, joinOf(joiner, "Ben"));
    EXPECT_EQ(run(inviter.service.pendingJoins(code, {})).value->size(), 1u);

    const Pairing mine = *run(inviter.service.approve(request, code)).value;
    EXPECT_EQ(run(inviter.service.approve(request, code)).value, mine); // a repeated approval
    clock.advance(PairingService::pollInterval);
    ASSERT_TRUE(approval->done);
    const Pairing theirs = *approval->value;

    // Each side records its own id first, then the partner's id, name and public key; the two
    // records mirror each other and share only the code.
    EXPECT_EQ(mine, (Pairing{inviter.store.myId(), joiner.store.myId(), "Ben", "K7MPQ2", Pairing::Role::inviter,
                             joiner.store.privateKey().publicKey()}));
    EXPECT_EQ(theirs, (Pairing{joiner.store.myId(), inviter.store.myId(), "Ana", "K7MPQ2", Pairing::Role::joiner,
                               inviter.store.privateKey().publicKey()}));
    EXPECT_EQ(inviter.storedPairing(), mine);
    EXPECT_EQ(joiner.storedPairing(), theirs);
    // Each side combines its own private key with the partner's public key and the code, and both
    // must reach the same result.
    EXPECT_EQ(pairKey(inviter.store.privateKey(), mine.partnerKey, mine.code),
              pairKey(joiner.store.privateKey(), theirs.partnerKey, theirs.code));
}

TEST_F(PairingServiceTest, OneJoinerPerCodeAndFiveSlots) {
    const QString code = invite(inviter, "SLTS22");
    ASSERT_TRUE(run(joiner.service.join(code, "Ben")).value);
    ASSERT_TRUE(run(other.service.join(code, "Eve")).value);
    // Nothing below depends on which of the two joins comes first.
    const auto joins = *run(inviter.service.pendingJoins(code, {})).value;
    ASSERT_EQ(joins.size(), 2u);

    // Approving someone else after the first approval fails and stores nothing new.
    const Pairing first = *run(inviter.service.approve(joins[0], code)).value;
    EXPECT_EQ(run(inviter.service.approve(joins[1], code)).pairingError(), PairingError::usedCode);
    EXPECT_EQ(inviter.storedPairing(), first);

    // Declining twice is fine.
    EXPECT_TRUE(run(inviter.service.decline(joins[1], code)).value);
    // A value here means only that the task ended without an exception.
    EXPECT_TRUE(run(inviter.service.decline(joins[1], code)).value);

    // Five slots: the sixth joiner finds the code used.
    const QString full = invite(inviter, "FULL22");
    // Held by pointer so that a growing vector does not move a machine, whose random source points
    // at the script inside it.
    std::vector<std::unique_ptr<Machine>> crowd;
    for (int i = 0; i < 5; ++i) {
        crowd.push_back(std::make_unique<Machine>(clock, inviter.mailbox.cloud()));
        ASSERT_TRUE(run(crowd.back()->service.join(full, "Guest")).value);
    }
    EXPECT_EQ(run(joiner.service.join(full, "Ben")).pairingError(), PairingError::usedCode);
    EXPECT_EQ(run(crowd[4]->service.join(full, "Guest")).error, nullptr); // a slot holder may ask again
}

TEST_F(PairingServiceTest, WaitForJoinPollsOnTheContinuousClockAndSkipsExcludedJoiners) {
    const QString code = invite(inviter, "WAKT22");
    ASSERT_TRUE(run(joiner.service.join(code, "Ben")).value);
    // Later checks count fetches from here, so only those of the wait under test are measured.
    const int before = inviter.mailbox.calls(MemoryMailbox::Op::fetchJoins);
    // The join already waiting is excluded, so the first fetch finds nobody new and the task goes
    // to sleep.
    auto wait = start(inviter.service.waitForJoin(code, {joiner.store.myId()}));
    clock.runDue();
    EXPECT_FALSE(wait->done);
    EXPECT_EQ(inviter.mailbox.calls(MemoryMailbox::Op::fetchJoins) - before, 1);

    // The polls go on while the machine sleeps: continuous time, not suspending time.
    clock.sleepMachine(PairingService::pollInterval);
    // The poll fell due while the machine slept; running what is due lets it happen without
    // advancing the clock further.
    clock.runDue();
    EXPECT_EQ(inviter.mailbox.calls(MemoryMailbox::Op::fetchJoins) - before, 2);
    // Half a second short of the interval there must be no fetch; the remaining 0.5 below brings
    // the poll that finds the new joiner.
    clock.advance(PairingService::pollInterval - 0.5);
    EXPECT_EQ(inviter.mailbox.calls(MemoryMailbox::Op::fetchJoins) - before, 2);

    ASSERT_TRUE(run(other.service.join(code, "Eve")).value);
    clock.advance(0.5);
    ASSERT_TRUE(wait->done);
    EXPECT_EQ(wait->value, joinOf(other, "Eve"));

    // A fetch error ends the wait; so does cancelling, at its next sleep.
    inviter.mailbox.failNext(MemoryMailbox::Op::fetchJoins, CloudError(CloudError::networkFailure, "offline"));
    // The failure hits the first fetch, so the wait ends without any time passing.
    EXPECT_TRUE(run(inviter.service.waitForJoin(code, {"X", joiner.store.myId(), other.store.myId()})).failedWith<CloudError>());
    TaskHandle handle;
    auto cancelled = start(inviter.service.waitForJoin(code, {joiner.store.myId(), other.store.myId()}), &handle);
    // Several poll intervals go by with every joiner excluded, and the wait simply goes on.
    clock.advance(30);
    EXPECT_FALSE(cancelled->done);
    handle.cancel();
    // Cancelling takes effect when the sleeping task is resumed, so what is due must run before
    // the result is read.
    clock.runDue();
    EXPECT_TRUE(cancelled->failedWith<Cancelled>());
    // A cancelled wait must not leave its sleep timer behind.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(PairingServiceTest, TheJoinerHearsOnlyTheInvitersAnswerAboutItself) {
    const QString code = invite(inviter, "ANSWR2");
    const Invite shown = *run(joiner.service.lookUpInvite(code, clock.now())).value;
    ASSERT_TRUE(run(joiner.service.join(code, "Ben")).value);
    ASSERT_TRUE(run(other.service.join(code, "Eve")).value);
    const Join ben = joinOf(joiner, "Ben");
    const Join eve = joinOf(other, "Eve");

    // The outer optional is set because the check succeeded, the inner one empty because there is
    // no answer. A bare nullopt would stand for a check that failed.
    const auto nothingYet = std::make_optional(std::optional<Pairing>()); // done, no pairing

    // Someone who knows the code cannot answer for the inviter: not approve, not decline.
    for (const Join& target : {ben, eve}) {
        // Both targets are tried, so the third account can approve neither the other joiner nor
        // itself.
        EXPECT_TRUE(run(other.service.approve(target, code)).failedWith<CloudError>());
        EXPECT_TRUE(run(other.service.decline(target, code)).failedWith<CloudError>());
    }
    EXPECT_EQ(other.storedPairing(), std::nullopt);
    EXPECT_EQ(run(joiner.service.checkApproval(code, shown)).value, nothingYet);
    EXPECT_EQ(run(other.service.checkApproval(code, shown)).value, nothingYet);

    // A decline of someone else changes nothing for this joiner.
    ASSERT_TRUE(run(inviter.service.decline(eve, code)).value);
    EXPECT_EQ(run(joiner.service.checkApproval(code, shown)).value, nothingYet);
    EXPECT_EQ(run(other.service.checkApproval(code, shown)).pairingError(), PairingError::declined);
    auto waiting = start(joiner.service.waitForApproval(code, shown));
    // Ten polls pass with only the other joiner's decline in the cloud, which must not end this
    // wait.
    clock.advance(10 * PairingService::pollInterval);
    EXPECT_FALSE(waiting->done);

    // The inviter's approval ends the wait; the one it passed over learns the code is used,
    // and cannot make it its own by approving the chosen join again.
    ASSERT_TRUE(run(inviter.service.approve(ben, code)).value);
    clock.advance(PairingService::pollInterval);
    ASSERT_TRUE(waiting->done);
    EXPECT_EQ(waiting->value->partnerId, inviter.store.myId());
    EXPECT_EQ(run(other.service.checkApproval(code, shown)).pairingError(), PairingError::usedCode);
    // Before the inviter's approval the same attempt gave a CloudError; now that an answer exists,
    // it is reported as a used code.
    EXPECT_EQ(run(other.service.approve(ben, code)).pairingError(), PairingError::usedCode);
    EXPECT_EQ(other.storedPairing(), std::nullopt);

    // A joiner that is declined hears it at its next poll.
    const QString second = invite(inviter, "DECLN2");
    // The earlier decline belonged to the first code, so the same account can look up and join a
    // new one.
    const Invite again = *run(other.service.lookUpInvite(second, clock.now())).value;
    ASSERT_TRUE(run(other.service.join(second, "Eve")).value);
    auto declined = start(other.service.waitForApproval(second, again));
    // A join carries no code, so the request built for the first invite also fits this one; the
    // code argument says which is meant.
    ASSERT_TRUE(run(inviter.service.decline(eve, second)).value);
    clock.advance(PairingService::pollInterval);
    ASSERT_TRUE(declined->done);
    EXPECT_EQ(declined->pairingError(), PairingError::declined);
}

} // namespace
} // namespace vm
