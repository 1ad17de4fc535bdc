/*
 * Follows an app state from being built out of the local store, through its start, to the regular
 * checks for the partner's changes. Building either reads pairing, key and kept values or reports
 * why it can't. After start, a tick on the simulated clock stamps the heartbeat when it is due and
 * begins a sync once the current interval has passed. Pings, wakes and the live room request syncs
 * through the same entry, which runs one at a time and queues at most one more.
 */
#include "state/app_state.h"
#include "testing/platform/memory_keychain.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

using Op = MemoryMailbox::Op;

TEST(AppStateBuild, NotPairedIsToldApartFromAKeyThatCannotBeReadNow) {
    using Error = AppState::CreateError;
    using Status = KeychainItem::Status;
    struct Case {
        const char* name;
        // Two levels: an empty outer value leaves the key where the couple put it, without a
        // keychain. A set outer value moves it into one, and the inner value says how reading
        // fails, or is empty if it works. That is why the readable case passes an empty
        // std::optional<Status>, as a plain nullopt would empty the outer level.
        std::optional<std::optional<Status>> keychain; // kept in a keychain; how reads fail
        std::function<void(Side&, Side&)> arrange;
        std::optional<Error> error;
    };
    const auto asIs = [](Side&, Side&) {};
    const std::vector<Case> cases = {
        {"paired", std::nullopt, asIs, std::nullopt},
        {"key in a readable keychain", std::optional<Status>(), asIs, std::nullopt},
        {"no pairing", std::nullopt,
         [](Side& a, Side&) { a.store.defaults().remove(QStringLiteral("pairing")); }, Error::notPaired},
        {"undecodable pairing", std::nullopt,
         [](Side& a, Side&) { a.store.defaults().setData(QStringLiteral("pairing"), "{not json"); },
         Error::notPaired},
        {"locked keychain", Status::unreadable, asIs, Error::keyUnavailable},
        {"no keyring answers", Status::noService, asIs, Error::keyUnavailable},
        {"malformed partner key", std::nullopt,
         [](Side& a, Side& b) {
             // This pairing can be decoded, and only its partner key, with 31 bytes, is malformed;
             // the error is therefore badPairing and not notPaired.
             a.store.save(Pairing{a.store.myId(), b.store.myId(), QStringLiteral("Ben"),
                                  QStringLiteral("K7P2QX"), Pairing::Role::inviter, QByteArray(31, 'x')},
                          QStringLiteral("pairing"));
         },
         Error::badPairing},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Couple c(false);
        auto keychain = std::make_shared<MemoryKeychain>();
        if (tc.keychain) {
            // The key this side paired with, now kept in a keychain.
            keychain->items[keychainQuery(QStringLiteral("Velmarin"), QStringLiteral("privateKey"))] =
                c.a.store.privateKey().rawRepresentation();
            keychain->failReadsWith = *tc.keychain;
            // The new store shares the old one's defaults, so the pairing stays and only the place
            // of the key changes.
            c.a.store = LocalStore(c.a.store.defaults(), keychain, QStringLiteral("Velmarin"));
        }
        // Runs after the store has been replaced, so a case changes the very store that create()
        // will read.
        tc.arrange(c.a, c.b);
        AppState::Created created = c.a.create();
        // State, error and the result's truth value have to agree: either there is a state and no
        // error, or an error and no state.
        EXPECT_EQ(bool(created), !tc.error);
        EXPECT_EQ(created.state != nullptr, !tc.error);
        EXPECT_EQ(created.error, tc.error);
        if (tc.error == Error::keyUnavailable) {
            // Nothing was replaced: once the keyring opens, the same pairing works again.
            keychain->failReadsWith.reset();
            EXPECT_TRUE(c.a.create());
            // The key in the keychain is half of the existing pairing, so a failed read must not
            // lead to a new key being written.
            EXPECT_EQ(keychain->writes, 0);
        }
    }
}

// A timed banner is judged by when it first appeared, not by when it was sent: the message is 100
// seconds old in each case, yet only the one that appeared 91 seconds ago is dropped. At 89
// seconds, or if it has not appeared yet, it stays. A banner that waits to be opened stays even
// after 5000 seconds.
TEST(AppStateBuild, StoredBannerHidingAndDate) {
    struct Case {
        BannerMode mode;
        std::optional<double> startedAgo;
        bool kept;
    } banners[] = {
        {BannerMode::three, 91, false},
        {BannerMode::three, 89, true},
        {BannerMode::three, std::nullopt, true},
        {BannerMode::untilOpened, 5000, true},
    };
    for (const Case& k : banners) {
        Couple c(false);
        const Date now = c.clock.now();
        c.a.store.save(Message{QUuid::createUuid(), QStringLiteral("hi"), k.mode, now.adding(-100)},
                       QStringLiteral("banner"));
        if (k.startedAgo)
            c.a.store.setBannerStartedAt(now.adding(-*k.startedAgo));
        auto s = c.a.build();
        EXPECT_EQ(s->banner().has_value(), k.kept);
        EXPECT_EQ(c.a.store.defaults().contains(QStringLiteral("banner")), k.kept);
        // A dropped banner takes its start time with it, or the next banner would begin with an
        // old one.
        EXPECT_EQ(c.a.store.bannerStartedAt().has_value(), k.kept && k.startedAgo.has_value());
    }

    // A past hiding is dropped together with the outbox's away date; a future one is kept.
    for (double offset : {-10.0, 3600.0}) {
        Couple c(false);
        const Date until = c.clock.now().adding(offset);
        // The outbox carries the same date as the store, because the partner reads it there;
        // clearing only one of them would leave the two sides with different views.
        Outbox stored;
        stored.awayUntil = until;
        c.a.store.save(stored, QStringLiteral("myOutbox"));
        c.a.store.setHiddenUntil(until);
        auto s = c.a.build();
        EXPECT_EQ(s->hiddenUntil().has_value(), offset > 0);
        EXPECT_EQ(s->myOutbox().awayUntil.has_value(), offset > 0);
    }

    // A stored together-since date goes into the outbox; without one the outbox keeps its own.
    Couple c(false);
    Outbox stored;
    stored.togetherSince = Date{100};
    c.a.store.save(stored, QStringLiteral("myOutbox"));
    EXPECT_EQ(c.a.build()->myOutbox().togetherSince, Date{100});
    c.a.store.setTogetherSince(Date{200});
    // Built a second time from the same store: the date kept on its own now wins over the 100 in
    // the stored outbox.
    EXPECT_EQ(c.a.build()->myOutbox().togetherSince, Date{200});
    // Mood words: the stored value is written back, so the key exists from the first build.
    EXPECT_EQ(c.a.store.defaults().boolean(QStringLiteral("showsMoodWord")), true);
}

TEST(AppStateStart, StartsOnceWithBoostLaunchStampAndLaunchSync) {
    Couple c;
    AppState& s = *c.stateA;
    s.start();
    // The second call must do nothing. The single room start, log line and subscription checked
    // below prove it.
    s.start();
    c.clock.runDue();
    EXPECT_EQ(c.a.room->starts, 1);
    EXPECT_EQ(c.a.countLogged("started: "), 1);
    EXPECT_TRUE(c.a.logged("started: paired with Ben as inviter; checks every 2.0 seconds for a while, "
                           "then every 60.0 seconds when idle"));
    EXPECT_EQ(s.myOutbox().launchedAt, c.clock.now());
    EXPECT_EQ(c.a.store.load<Outbox>(QStringLiteral("myOutbox"))->launchedAt, c.clock.now());
    EXPECT_EQ(c.a.mailbox.calls(Op::subscribeForPings), 1);
    // The launch sync uploads the launch stamp first, then finds no partner yet.
    EXPECT_TRUE(c.a.logged("[launch] partner has no outbox yet"));
    EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), 1);
}

// The partner in the live room sets the interval to 15 s, even with a boost or an open notch.
// Otherwise a boost gives 2 s, and an open notch or activity less than 180 s ago gives 3 s. With
// none of these it is the mailbox's poll interval, which also caps the rest: 15 s with a poll of
// 10 gives 10, and 2 s with a poll of 1 gives 1.
TEST(AppStateStart, CheckInterval) {
    struct Case {
        const char* what;
        std::optional<double> activityAgo;
        bool boosted, open, partnerHere;
        double poll, expected;
    } cases[] = {
        {"idle", std::nullopt, false, false, false, 60, 60},
        {"activity 179 s ago", 179, false, false, false, 60, 3},
        {"activity 180 s ago", 180, false, false, false, 60, 60},
        {"activity in the future", -30, false, false, false, 60, 3},
        {"boost", std::nullopt, true, false, false, 60, 2},
        {"open notch", std::nullopt, false, true, false, 60, 3},
        {"partner here", std::nullopt, true, false, true, 60, 15},
        {"partner here, open", std::nullopt, false, true, true, 60, 15},
        {"short poll caps", std::nullopt, true, false, false, 1, 1},
        {"short poll caps 15", std::nullopt, false, true, true, 10, 10},
    };
    for (const Case& k : cases) {
        Couple c;
        AppState& s = *c.stateA;
        c.a.mailbox.setPollInterval(k.poll);
        // Sending an emoji counts as activity, so the clock is moved back for the send and then
        // returned. With -30 it is first moved ahead, which leaves the activity 30 s in the
        // future, as after a corrected clock; that still counts as recent.
        if (k.activityAgo) {
            c.clock.setNow(c.clock.now().adding(-*k.activityAgo));
            s.sendEmoji(QStringLiteral("❤️"), EmojiMode::notch);
            c.clock.setNow(c.clock.now().adding(*k.activityAgo));
        }
        // A start is what brings the boost.
        if (k.boosted)
            s.start();
        if (k.open)
            s.notchOpened();
        c.a.room->here = k.partnerHere;
        EXPECT_EQ(s.checkInterval(), k.expected) << k.what;
    }
}

// Syncs run when the remembered interval has passed since the last one began, whole seconds.
TEST(AppStatePoll, SyncsFollowTheCheckIntervalAndItsChangesAreLogged) {
    Couple c;
    AppState& s = *c.stateA;
    s.start();
    c.clock.runDue();
    c.advance(1); // the first tick stamps the heartbeat, which syncs
    // Counted after the heartbeat's sync at second 1, as the interval runs from there. With the
    // boost's 2 s nothing is due at second 2, the next sync comes at second 3, and the 20 s after
    // that bring ten more, eleven in all.
    const int afterLaunch = c.a.mailbox.calls(Op::fetchOutboxAndReceipts);
    c.advance(1);
    EXPECT_EQ(c.a.mailbox.calls(Op::fetchOutboxAndReceipts), afterLaunch);
    c.advance(1);
    EXPECT_EQ(c.a.mailbox.calls(Op::fetchOutboxAndReceipts), afterLaunch + 1);
    c.advance(20);
    EXPECT_EQ(c.a.mailbox.calls(Op::fetchOutboxAndReceipts), afterLaunch + 11);

    // The partner joins the live room: every 15 s.
    c.a.room->here = true;
    // The interval is worked out anew on a tick, so one second is enough for the change to be
    // noticed and logged.
    c.advance(1);
    EXPECT_TRUE(c.a.logged("checks now every 15.0 seconds (active)"));
    // The boost ends: idle at the poll interval.
    c.a.room->here = false;
    // Ten minutes outlast the boost, and with no activity, open notch or partner the interval
    // falls back to the poll's 60 s.
    c.advance(600);
    EXPECT_TRUE(c.a.logged("checks now every 60.0 seconds (idle)"));
    EXPECT_EQ(c.a.countLogged("checks now every "), 3); // 15, back to 2, then 60
    const int idle = c.a.mailbox.calls(Op::fetchOutboxAndReceipts);
    c.advance(120);
    // Two interval syncs, plus the heartbeat's every 300 s at most.
    EXPECT_GE(c.a.mailbox.calls(Op::fetchOutboxAndReceipts) - idle, 2);
    EXPECT_LE(c.a.mailbox.calls(Op::fetchOutboxAndReceipts) - idle, 3);
}

// The first tick sets the stamp. After 299 s it is unchanged, and one second later it has moved on
// by exactly 300, both in memory and in the store.
TEST(AppStatePoll, HeartbeatEveryFiveMinutes) {
    Couple c;
    AppState& s = *c.stateA;
    s.start();
    c.clock.runDue();
    c.advance(1);
    const Date first = *s.myOutbox().lastSeen;
    c.advance(299);
    EXPECT_EQ(s.myOutbox().lastSeen, first);
    c.advance(1);
    EXPECT_EQ(s.myOutbox().lastSeen, first.adding(300));
    EXPECT_EQ(c.a.store.load<Outbox>(QStringLiteral("myOutbox"))->lastSeen, first.adding(300));
}

// The wall clock set back an hour must not stop the heartbeat or the checks.
TEST(AppStatePoll, WallClockSetBackKeepsHeartbeatAndChecksGoing) {
    Couple c;
    AppState& s = *c.stateA;
    s.start();
    c.clock.runDue();
    c.advance(5);
    c.clock.setNow(c.clock.now().adding(-3600));
    // Counted after the clock has been set back, so only syncs that begin under the new time are
    // included.
    const int before = c.a.mailbox.calls(Op::fetchOutboxAndReceipts);
    c.advance(1);
    // The next tick stamps the earlier time at once. Waiting for the wall clock to pass the old
    // stamp would keep the heartbeat silent for over an hour.
    EXPECT_EQ(s.myOutbox().lastSeen, c.clock.now());
    c.advance(4);
    // Five seconds at the boost's interval of 2 s have room for at least two syncs.
    EXPECT_GE(c.a.mailbox.calls(Op::fetchOutboxAndReceipts) - before, 2);
}

TEST(AppStatePoll, RequestsWhileASyncRunsQueueOneSyncWithTheLastSource) {
    Couple c;
    AppState& s = *c.stateA;
    // A fetch of five seconds keeps the first sync running while the other requests come in.
    c.a.mailbox.setDelay(Op::fetchOutboxAndReceipts, 5);
    s.requestSync(SyncSource::ping);
    EXPECT_TRUE(s.isSyncing());
    s.requestSync(SyncSource::live);
    s.requestSync(SyncSource::poll);
    s.requestSync(SyncSource::ping);
    // There is one place in the queue and each request overwrites it, so live and poll are gone
    // and the last ping remains.
    EXPECT_EQ(s.queuedSync(), SyncSource::ping);
    // The first sync ends and the queued one begins at once, which makes two fetches with the
    // state still syncing. After another five seconds it is idle, and no third sync has come from
    // the overwritten requests.
    c.advance(5);
    EXPECT_EQ(c.a.mailbox.calls(Op::fetchOutboxAndReceipts), 2);
    EXPECT_TRUE(s.isSyncing());
    c.advance(5);
    EXPECT_FALSE(s.isSyncing());
    EXPECT_EQ(c.a.mailbox.calls(Op::fetchOutboxAndReceipts), 2);
    EXPECT_EQ(c.a.countLogged("[ping] partner has no outbox yet"), 2);
}

// Dropping happens as soon as a wake is requested, even before the clock runs. The first wake
// finds no connection and drops nothing; the second drops one, and the ping after it leaves the
// count alone.
TEST(AppStatePoll, WakeDropsTheLiveConnectionOnlyWhenThereIsOne) {
    Couple c;
    c.stateA->requestSync(SyncSource::wake);
    c.clock.runDue();
    EXPECT_EQ(c.a.room->drops, 0);
    c.a.room->connected = true;
    c.stateA->requestSync(SyncSource::wake);
    c.stateA->requestSync(SyncSource::ping);
    EXPECT_EQ(c.a.room->drops, 1);

    // Without a live room a wake only syncs.
    Couple bare(false);
    // Passing false builds the state without a live room, so a wake has no connection to look at
    // and must still get to its sync.
    auto s = bare.a.build(false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->live(), nullptr);
    s->requestSync(SyncSource::wake);
    bare.clock.runDue();
    EXPECT_TRUE(bare.a.logged("[wake] partner has no outbox yet"));
}

TEST(AppStatePoll, RingInTheLiveRoomStartsALiveSync) {
    Couple c;
    c.stateA->start();
    c.clock.runDue();
    // The test plays the room's part and calls the callback for a ring itself. The sync it
    // requests is logged with live as its source.
    c.a.room->onCheck();
    c.clock.runDue();
    EXPECT_TRUE(c.a.logged("[live] partner has no outbox yet"));
    // A note from the room is only passed on to the log, with "live: " in front.
    c.a.room->onNote(QStringLiteral("partner here too"));
    EXPECT_TRUE(c.a.logged("live: partner here too"));
}

} // namespace
} // namespace vm::test
