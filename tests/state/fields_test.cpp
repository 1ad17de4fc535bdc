/*
 * Checks what the interface reads from the app state, and the small functions that turn state into
 * text or trim it. The first tests watch signals while setters, ticks and syncs run, so that an
 * unchanged value stays silent. The status tests feed in counters and dates and compare the status
 * derived from them. The last tests call plain functions for log texts, source names and the
 * trimming of pet care, and need neither clock nor store.
 */
#include "state/app_state.h"
#include "state/change_text.h"
#include "support/run_task.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vm::test {
namespace {

TEST(AppStateFields, ChangeSignalsFireOnlyOnRealChanges) {
    Couple c;
    AppState& s = *c.stateA;
    // The spies are attached once the states are built, so their counts begin at zero whatever was
    // set up before.
    QSignalSpy outbox(&s, &AppState::myOutboxChanged);
    QSignalSpy banner(&s, &AppState::bannerChanged);
    QSignalSpy unseen(&s, &AppState::unseenChanged);
    QSignalSpy mood(&s, &AppState::showsMoodWordChanged);

    // The same mood word setting again: no signal, but it is written all the same.
    c.a.store.defaults().remove(QStringLiteral("showsMoodWord"));
    s.setShowsMoodWord(true);
    EXPECT_EQ(mood.count(), 0);
    EXPECT_EQ(c.a.store.defaults().boolean(QStringLiteral("showsMoodWord")), true);
    s.setShowsMoodWord(false);
    EXPECT_EQ(mood.count(), 1);

    // Equal outbox: nothing; a new mood: one signal.
    s.setMood(std::nullopt); // mood already absent
    EXPECT_EQ(outbox.count(), 0);
    s.setMood(QStringLiteral("😊"));
    EXPECT_EQ(outbox.count(), 1);

    // Clearing a banner that is not there, showing a page without a badge: nothing.
    s.notchOpened();
    s.setVisibleTab(NotchTab::home);
    s.setVisibleTab(std::nullopt);
    EXPECT_EQ(banner.count(), 0);
    EXPECT_EQ(unseen.count(), 0);

    // An outbox that differs only in its heartbeat: one signal.
    s.start();
    c.advance(1); // the first tick stamps the heartbeat
    const Outbox stamped = s.myOutbox();
    // Starting has already changed the outbox, for instance by its launch stamp, so the heartbeat
    // is counted from here and not from zero.
    const qsizetype before = outbox.count();
    c.advance(AppState::heartbeatEvery);
    ASSERT_NE(s.myOutbox().lastSeen, stamped.lastSeen);
    // Puts only the new heartbeat into the old copy. If that equals the current outbox, nothing
    // else has changed, and the one signal belongs to the heartbeat alone.
    Outbox onlyHeartbeat = stamped;
    onlyHeartbeat.lastSeen = s.myOutbox().lastSeen;
    EXPECT_EQ(s.myOutbox(), onlyHeartbeat);
    EXPECT_EQ(outbox.count(), before + 1);
}

// The partner sends the same picture twice: both are downloaded, one change is announced.
TEST(AppStateFields, TheSamePartnerPhotoTwiceNotifiesOnce) {
    Couple c;
    QSignalSpy photo(c.stateA.get(), &AppState::partnerPhotoChanged);
    for (int i = 0; i < 2; ++i) {
        spawn([](AppState& b) -> Task<void> { co_await b.sendPhoto(jpegBytes(Qt::red)); }(*c.stateB));
        // The partner's upload has to finish before this side syncs, or the sync would find no new
        // photo.
        c.clock.runDue();
        spawn(c.stateA->runSync(SyncSource::ping));
        c.clock.runDue();
        // The wait below reads the photo's id, so the photo has to be there. The id reported as
        // seen shows that this round's download is complete.
        ASSERT_TRUE(c.stateB->myOutbox().photo);
        // Downloaded (the photo is decoded off the main thread).
        EXPECT_TRUE(pumpUntil([&] { return c.stateA->myOutbox().seenPhotoId == c.stateB->myOutbox().photo->id; },
                              &c.clock));
    }
    EXPECT_EQ(c.a.countLogged("photo downloaded "), 2);
    EXPECT_FALSE(c.stateA->partnerPhoto().isNull());
    // Both downloads decode to the same picture, so the second leaves the shown photo as it was
    // and sends no signal.
    EXPECT_EQ(photo.count(), 1);
}

// The three numbers are the emojis sent here, the count the cloud has confirmed and the count the
// partner has seen. With nothing sent there is no status, even if the partner reports 9. With 5
// sent, a confirmed 4 means sending although 5 were seen; a confirmed 5 with 4 seen means sent.
// Counts above the own one also satisfy the comparison, so 5, 6, 7 is delivered.
TEST(AppStateFields, DeliveryStatuses) {
    struct Case {
        qint64 sent, saved, seen;
        DeliveryStatus expected;
    } cases[] = {
        {0, 0, 9, DeliveryStatus::none},      {5, 4, 5, DeliveryStatus::sending},
        {5, 5, 4, DeliveryStatus::sent},      {5, 5, 5, DeliveryStatus::delivered},
        {5, 6, 7, DeliveryStatus::delivered},
    };
    for (const Case& k : cases) {
        Couple c(false);
        Outbox mine;
        mine.emojisSent = k.sent;
        Outbox saved;
        saved.emojisSent = k.saved;
        // Both outboxes are stored before the states are built, which sets the sent and confirmed
        // counts apart without a real upload.
        c.a.store.save(mine, QStringLiteral("myOutbox"));
        c.a.store.save(saved, QStringLiteral("savedOutbox"));
        c.buildStates();
        // The partner's receipts arrive through a sync.
        Receipts r;
        r.seenEmojis = k.seen;
        c.publishB(r);
        // The sync's own upload fails, so the confirmed copy stays as it is.
        c.a.mailbox.failNext(MemoryMailbox::Op::putOutbox, Error(QStringLiteral("test"), 4, QStringLiteral("offline")));
        spawn(c.stateA->runSync(SyncSource::ping));
        c.clock.runDue();
        EXPECT_EQ(c.stateA->emojiStatus(), k.expected) << k.sent << " " << k.saved << " " << k.seen;
    }
}

// A future away date wins, and distantFuture gives Hidden without a date. An away date that has
// passed is ignored, and then lastSeen decides: 901 seconds ago is asleep, exactly 900 is not yet.
// With neither date there is no status.
TEST(AppStateFields, PartnerStatus) {
    const Date now{1000000};
    struct Case {
        std::optional<Date> away, lastSeen;
        std::optional<AppState::PartnerStatus> expected;
    } cases[] = {
        {Date::distantFuture(), std::nullopt, AppState::PartnerStatus{AppState::PartnerStatus::Hidden{}}},
        {now.adding(3600), std::nullopt,
         AppState::PartnerStatus{AppState::PartnerStatus::Hidden{now.adding(3600)}}},
        {now.adding(-60), now.adding(-901),
         AppState::PartnerStatus{AppState::PartnerStatus::Asleep{now.adding(-901)}}},
        {std::nullopt, now.adding(-900), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        Outbox o;
        o.awayUntil = k.away;
        o.lastSeen = k.lastSeen;
        EXPECT_EQ(AppState::partnerStatus(o, now), k.expected);
    }
}

TEST(AppStateFields, VisibleBannerFollowsHidingWithoutWrites) {
    Couple c(false);
    Message m{QUuid::createUuid(), QStringLiteral("hi"), BannerMode::untilOpened, c.clock.now()};
    c.a.store.save(m, QStringLiteral("banner"));
    c.buildStates();
    AppState& s = *c.stateA;
    // The banner is only held back while hidden, not removed; otherwise it could not come back
    // unchanged below.
    s.hide(c.clock.now().adding(60));
    EXPECT_FALSE(s.visibleBanner());
    c.clock.setNow(c.clock.now().adding(61)); // wall time only: the return task has not run
    // The end of the hiding is compared with the wall clock on reading, so the banner shows even
    // before the timer has cleared the hiding.
    EXPECT_EQ(s.visibleBanner(), m);
}

TEST(ChangeText, DescribeChanges) {
    Outbox o;
    o.emojisSent = 4;
    o.mood = QStringLiteral("😊");
    Outbox n = o;
    EXPECT_EQ(describeChanges(o, n), "no changes");
    // The heartbeat and the list of recent emojis are left out of the description; the emoji
    // counter alone speaks for a sent emoji.
    n.lastSeen = Date{5};
    n.recentEmojis = QList<SentEmoji>{};
    EXPECT_EQ(describeChanges(o, n), "no changes");
    n.emojisSent = 6;
    n.message = Message{QUuid::createUuid(), QStringLiteral("x"), BannerMode::three, Date{1}};
    n.mood = QStringLiteral("🥰");
    EXPECT_EQ(describeChanges(o, n), "emojis 4→6, note, mood 🥰");
    Outbox p = o;
    p.mood.reset();
    p.awayUntil = Date::distantFuture();
    p.petCare = QList<PetAction>{};
    p.petLook = PetLook{};
    p.seenEmojis = 3;
    p.seenPhotoId = QUuid::createUuid();
    // Care and look have both changed, yet "pet" appears once. The parts come in a fixed order,
    // whatever order the fields were set in.
    EXPECT_EQ(describeChanges(o, p), "mood cleared, away, pet, seen emojis 3, seen photo");
    // The same pair the other way round: an away date that disappears reads "back", and a seen
    // photo that is cleared is still named as a change.
    EXPECT_EQ(describeChanges(p, o), "mood 😊, back, pet, seen emojis 0, seen photo");
}

TEST(ChangeText, ElapsedAndDurationTexts) {
    // Below ten seconds the text is in milliseconds, so 9.5 becomes "9500 ms"; from 10 on it is in
    // whole seconds, cut and not rounded, so 75.9 becomes "75 s".
    const std::pair<double, const char*> elapsed[] = {
        {0.0004, "0 ms"}, {0.25, "250 ms"}, {9.5, "9500 ms"}, {10, "10 s"}, {75.9, "75 s"}};
    for (auto [s, text] : elapsed)
        EXPECT_EQ(elapsedText(s), QString::fromUtf8(text)) << s;
    EXPECT_EQ(durationText(2), "2.0 seconds");
    EXPECT_EQ(durationText(60), "60.0 seconds");
    EXPECT_EQ(durationText(2.5), "2.5 seconds");
}

// Names must match exactly: a capital letter or a trailing space gives no source.
TEST(ChangeText, SyncSourceRawValues) {
    EXPECT_EQ(syncSource(u"wake"), SyncSource::wake);
    EXPECT_FALSE(syncSource(u"Wake"));
    EXPECT_FALSE(syncSource(u"live "));
    EXPECT_EQ(rawValue(SyncSource::launch), "launch");
}

TEST(KeepCare, KeepsTheNewestFeedingWhenTrimming) {
    // Each action gets a time one second after the one before, so equal kinds of care still differ
    // and the comparisons notice which entries were kept.
    auto actions = [](std::initializer_list<PetCare> cares) {
        QList<PetAction> list;
        double t = 0;
        for (PetCare care : cares)
            list.append(PetAction{care, Date{t++}});
        return list;
    };
    using enum PetCare;
    // 13 actions, the only feeding first: it stays in front of the last 12.
    QList<PetAction> list = actions({feed, pet, pet, pet, pet, pet, pet, pet, pet, pet, pet, pet, play});
    QList<PetAction> kept = keepCare(list, 12);
    ASSERT_EQ(kept.size(), 13);
    EXPECT_EQ(kept.first(), list.first());
    // The list has 13 entries, so mid(1) is its last twelve.
    EXPECT_EQ(kept.mid(1), list.mid(1));
    // A feeding among the last 12: plain trimming.
    list = actions({feed, pet, feed, pet, pet, pet, pet, pet, pet, pet, pet, pet, play});
    // The feeding at the very front is dropped, as a newer one at index 2 is among the twelve
    // kept. Only the newest feeding is worth an extra place.
    EXPECT_EQ(keepCare(list, 12), list.mid(1));
    // No feeding at all, and lists within the limit.
    list = actions({pet, pet, pet, pet, pet, pet, pet, pet, pet, pet, pet, pet, play});
    EXPECT_EQ(keepCare(list, 12), list.mid(1));
    // Exactly twelve entries are at the limit and come back unchanged.
    EXPECT_EQ(keepCare(list.mid(1), 12), list.mid(1));
}

} // namespace
} // namespace vm::test
