/*
 * Runs syncs of a's state against what its partner has published and checks the results: emojis
 * handed on, banner, badges, receipts, log lines and metrics. Many cases publish an outbox or
 * receipts directly as b and then sync a once; others let both states talk to each other. The
 * first fetch is a baseline that reports no deliveries, mood or pet changes, so tests about those
 * sync once beforehand. Tests that need saved data store it before the states are built. Photo
 * decoding leaves the main thread, so it is waited for with pumpUntil instead of a plain clock
 * step.
 */
#include "state/app_state.h"
#include "state/image_bytes.h"
#include "store/photo_cache.h"
#include "support/run_task.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <limits>

namespace vm::test {
namespace {

using Op = MemoryMailbox::Op;

// Runs only what is due at the current time; a test that gives the mailbox a delay has to advance
// the clock itself.
void syncA(Couple& c, SyncSource source = SyncSource::ping) {
    spawn(c.stateA->runSync(source));
    c.clock.runDue();
}

// A fresh id per call makes each whisper a new message to the receiver.
Message whisper(Date at, BannerMode mode = BannerMode::three) {
    return Message{QUuid::createUuid(), QStringLiteral("hello you"), mode, at};
}

TEST(AppStateSync, EmojiTravelsAndIsDelivered) {
    Couple c;
    c.startBoth();
    // Set after startBoth, so the launch uploads are already through and only the emoji's upload
    // takes half a second.
    c.a.mailbox.setDelay(MemoryMailbox::Op::putOutbox, 0.5);
    c.stateA->sendEmoji(QStringLiteral("❤️"), EmojiMode::notch);
    EXPECT_EQ(c.stateA->emojiStatus(), DeliveryStatus::sending);
    // One call came from the launch stamp in startBoth, the second from this tap.
    EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), 2); // the first emoji of a burst uploads at once
    c.advance(0.5);
    EXPECT_EQ(c.stateA->emojiStatus(), DeliveryStatus::sent);
    EXPECT_TRUE(c.a.logged("tap: emoji #1 ❤️ (notch)"));

    c.advance(2); // b's next check
    ASSERT_EQ(c.b.arrived.size(), 1);
    EXPECT_EQ(c.b.arrived[0].first, 1);
    EXPECT_EQ(c.b.arrived[0].second.first().character, "❤️");
    EXPECT_EQ(c.b.countLogged("[poll] found 1 emoji ❤️ (notch, sent "), 1);
    // This count is what travels back to a as b's receipt and turns "sent" into "delivered".
    EXPECT_EQ(c.stateB->myOutbox().seenEmojis, 1);

    c.advance(2); // a's next check sees b's receipts
    EXPECT_EQ(c.stateA->emojiStatus(), DeliveryStatus::delivered);
    EXPECT_EQ(c.a.countLogged("delivered: partner showed emojis up to #1 (last sent "), 1);
    EXPECT_EQ(c.b.arrived.size(), 1); // never twice
}

// The partner's outbox claims 3 seen emojis although a sent none, and holds a mood and an adopted
// pet. None of these may show up in the log of the first fetch, while the emojis and the whisper
// in the same outbox must.
TEST(AppStateSync, FirstFetchHandlesNewItemsButReportsNoDeliveriesOrChanges) {
    Couple c;
    Outbox partner;
    partner.emojisSent = 2;
    partner.lastEmoji = SentEmoji{QStringLiteral("🌸"), EmojiMode::fullScreen, c.clock.now()};
    partner.seenEmojis = 3;
    partner.mood = QStringLiteral("😊");
    partner.petAdoption = PetAdoption{PetKind::cat, QStringLiteral("Mochi"), c.clock.now()};
    partner.message = whisper(c.clock.now());
    c.publishB(partner);
    syncA(c, SyncSource::launch);
    EXPECT_EQ(c.a.countLogged("delivered: "), 0);
    ASSERT_EQ(c.a.arrived.size(), 1);
    // The count comes from emojisSent minus what a had seen (2 - 0), the list from the emojis the
    // outbox carries, so the list can be shorter than the count.
    EXPECT_EQ(c.a.arrived[0].first, 2); // count 2, one emoji known
    const QStringList texts = c.a.texts();
    ASSERT_EQ(c.a.countLogged("[launch] found "), 1);
    EXPECT_TRUE(c.a.logged("[launch] found 2 emoji 🌸 (fullScreen, sent 0 ms ago), note (three, sent 0 ms ago); fetch 0 ms"));
    EXPECT_FALSE(c.stateA->lastActivity()); // a launch sync is not activity
    EXPECT_TRUE(c.stateA->banner());

    // From now on mood and pet changes are items.
    partner.mood.reset();
    // The adoption stays as it was, so the "pet" item below comes from the care action alone.
    partner.petCare = QList<PetAction>{PetAction{PetCare::feed, c.clock.now()}};
    c.publishB(partner);
    syncA(c, SyncSource::poll);
    EXPECT_TRUE(c.a.logged("[poll] found pet, mood cleared; fetch 0 ms"));
    EXPECT_TRUE(c.stateA->lastActivity());
}

// A whisper shows a banner unless the notch is open on the whispers or home page. A badge appears
// only in the case where the notch is open on a page that doesn't show it; with the notch closed
// the banner does the job.
TEST(AppStateSync, BannerAndBadges) {
    struct Case {
        const char* what;
        bool open;
        std::optional<NotchTab> tab;
        bool banner;
        std::set<NotchTab> unseen;
    } cases[] = {
        {"closed", false, std::nullopt, true, {}},
        {"on whispers", true, NotchTab::note, false, {}},
        {"on home", true, NotchTab::home, false, {}},
        {"on emoji", true, NotchTab::emoji, true, {NotchTab::note}},
    };
    for (const Case& k : cases) {
        Couple c;
        if (k.open)
            c.stateA->notchOpened();
        c.stateA->setVisibleTab(k.tab);
        Outbox partner;
        partner.message = whisper(c.clock.now());
        c.publishB(partner);
        syncA(c);
        EXPECT_EQ(c.stateA->banner().has_value(), k.banner) << k.what;
        // The banner is also kept in the settings, and both copies have to agree.
        EXPECT_EQ(c.a.store.defaults().contains(QStringLiteral("banner")), k.banner) << k.what;
        EXPECT_EQ(c.stateA->unseen(), k.unseen) << k.what;
        // The id is recorded in all four cases, even where a banner or badge is still waiting, so
        // "seen" here means received by this machine, not read.
        EXPECT_EQ(c.stateA->myOutbox().seenMessageId, partner.message->id) << k.what;
    }

    // A new mood: no badge while closed, a Home badge while open on another page.
    for (bool open : {false, true}) {
        Couple c;
        c.publishB(Outbox{});
        // Without this baseline the mood would arrive with the first fetch, which doesn't treat it
        // as a change, and no badge could appear.
        syncA(c); // first fetch
        if (open) {
            c.stateA->notchOpened();
            c.stateA->setVisibleTab(NotchTab::stats);
        }
        Outbox partner;
        partner.mood = QStringLiteral("🥰");
        c.publishB(partner);
        syncA(c);
        EXPECT_EQ(c.stateA->unseen(), open ? std::set<NotchTab>{NotchTab::home} : std::set<NotchTab>{});
    }
}

TEST(AppStateSync, EmojisWhileHiddenAreHeldAndHandedOnOnce) {
    Couple c;
    c.stateA->hide(c.clock.now().adding(3600));
    Outbox partner;
    QList<SentEmoji> recent;
    // Digits as characters make the order visible in the log line: i % 10 for 24 entries gives 0
    // to 9 twice, then 0 to 3.
    for (int i = 0; i < 24; ++i)
        recent.append(SentEmoji{QStringLiteral("%1").arg(i % 10), EmojiMode::notch, c.clock.now()});
    partner.emojisSent = 30;
    partner.recentEmojis = recent;
    c.publishB(partner);
    syncA(c);
    EXPECT_TRUE(c.a.arrived.isEmpty());
    ASSERT_TRUE(c.stateA->heldEmojis());
    EXPECT_EQ(c.stateA->heldEmojis()->count, 30);
    EXPECT_EQ(c.stateA->heldEmojis()->emojis.size(), 24);
    // Held emojis count as seen at once, so the next sync adds only what is new instead of all 30
    // again.
    EXPECT_EQ(c.stateA->myOutbox().seenEmojis, 30);
    EXPECT_EQ(c.a.countLogged("[ping] found 30 emoji 012345678901234567890123 (notch"), 1);

    // Two more emojis: the held count grows from 30 to 32, while the list stays at 24 entries.
    partner.emojisSent = 32;
    c.publishB(partner);
    syncA(c);
    EXPECT_EQ(c.stateA->heldEmojis()->count, 32);
    EXPECT_EQ(c.stateA->heldEmojis()->emojis.size(), 24);

    c.stateA->showAgain();
    ASSERT_EQ(c.a.arrived.size(), 1);
    EXPECT_EQ(c.a.arrived[0].first, 32);
    EXPECT_EQ(c.a.arrived[0].second.size(), 24);
    // The first call emptied the held emojis, so a second one hands on nothing and logs nothing.
    c.stateA->showAgain();
    EXPECT_EQ(c.a.arrived.size(), 1);
    EXPECT_EQ(c.a.countLogged("shown again"), 1);
}

// Counts from the other machine are taken as they come, without overflowing.
TEST(AppStateSync, HugeEmojiCountsSaturate) {
    Couple c(false);
    Outbox mine;
    // A negative seen count makes the difference overflow: the largest qint64 minus -5 doesn't
    // fit. The held count must stop at the maximum instead of wrapping to a negative number.
    mine.seenEmojis = -5;
    c.a.store.save(mine, QStringLiteral("myOutbox"));
    c.buildStates();
    c.stateA->hide(Date::distantFuture());
    Outbox partner;
    partner.emojisSent = std::numeric_limits<qint64>::max();
    partner.lastEmoji = SentEmoji{QStringLiteral("🔥"), EmojiMode::notch, std::nullopt};
    c.publishB(partner);
    syncA(c);
    ASSERT_TRUE(c.stateA->heldEmojis());
    EXPECT_EQ(c.stateA->heldEmojis()->count, std::numeric_limits<qint64>::max());
    EXPECT_EQ(c.stateA->myOutbox().seenEmojis, std::numeric_limits<qint64>::max());
    c.stateA->showAgain();
    ASSERT_EQ(c.a.arrived.size(), 1);
    EXPECT_EQ(c.a.arrived[0].first, std::numeric_limits<qint64>::max());
}

// The partner's date replaces the local one if there is no local date or if the partner's stamp is
// strictly later. With a local stamp of 100, a partner stamp of 200 wins, while 100, 50 or none
// leaves the local date alone.
TEST(AppStateSync, TogetherSinceTheLaterChoiceWins) {
    struct Case {
        const char* what;
        std::optional<double> localStamp; // none: no local date
        std::optional<double> partnerStamp;
        bool adopted;
    } cases[] = {
        {"no local date", std::nullopt, std::nullopt, true},
        {"later partner stamp", 100, 200, true},
        {"equal stamps", 100, 100, false},
        {"partner without stamp", 100, std::nullopt, false},
        {"earlier partner stamp", 100, 50, false},
    };
    for (const Case& k : cases) {
        Couple c(false);
        if (k.localStamp) {
            // The date lives both in the outbox and in the store, so both are filled before
            // buildStates reads them.
            Outbox mine;
            mine.togetherSince = Date{1000};
            mine.togetherSinceSetAt = Date{*k.localStamp};
            c.a.store.save(mine, QStringLiteral("myOutbox"));
            c.a.store.setTogetherSince(Date{1000});
        }
        c.buildStates();
        Outbox partner;
        partner.togetherSince = Date{5000};
        if (k.partnerStamp)
            partner.togetherSinceSetAt = Date{*k.partnerStamp};
        c.publishB(partner);
        syncA(c);
        EXPECT_EQ(c.stateA->togetherSince() == Date{5000}, k.adopted) << k.what;
        EXPECT_EQ(c.a.store.togetherSince() == Date{5000}, k.adopted) << k.what;
        EXPECT_EQ(c.a.logged("[ping] got together-since date"), k.adopted) << k.what;
        if (k.adopted) {
            // The partner's stamp is copied, not replaced by the current time. When the date
            // travels back, b sees equal stamps and keeps its own, so the two machines don't keep
            // overriding each other.
            EXPECT_EQ(c.stateA->myOutbox().togetherSinceSetAt, partner.togetherSinceSetAt) << k.what;
            c.clock.runDue();
            // The adopted date also goes out in a's own outbox, with no further action by the
            // user.
            EXPECT_EQ(c.stateA->savedOutbox().togetherSince, Date{5000}) << k.what;
        }
    }
}

TEST(AppStateSync, PartnerLaunchExtendsTheBoost) {
    // A launch boosts checking for 600 s. Launched 100 s ago, the partner's boost ends 500 s from
    // now, later than a's own 400 s, so it is taken over. Launched 700 s ago, it ended 100 s ago
    // and must change nothing.
    for (double ago : {100.0, 700.0}) {
        Couple c;
        c.stateA->start();
        c.clock.runDue();
        c.advance(200); // a's own boost ends 400 s from now
        Outbox partner;
        partner.launchedAt = c.clock.now().adding(-ago);
        c.publishB(partner);
        syncA(c);
        if (ago < 600) {
            EXPECT_EQ(c.stateA->boostUntil(), partner.launchedAt->adding(600));
            EXPECT_TRUE(c.a.logged("[ping] partner started Velmarin: checking every 2.0 seconds for a while"));
        } else {
            EXPECT_EQ(c.a.countLogged("[ping] partner started"), 0);
        }
    }
}

TEST(AppStateSync, DeliveryLines) {
    Couple c;
    for (int i = 0; i < 7; ++i)
        c.stateA->sendEmoji(QStringLiteral("⭐"), EmojiMode::notch);
    // The first tap uploads at once and the other six share the upload 3 s later, so all 7 are in
    // the cloud before the receipts come in.
    c.advance(3);
    c.publishB(Outbox{});
    syncA(c); // first fetch: nothing to report
    Receipts r;
    r.seenEmojis = 5;
    c.publishB(r);
    syncA(c);
    EXPECT_TRUE(c.a.logged("delivered: partner showed emojis up to #5"));
    const auto delivered = [&] {
        int n = 0;
        for (const Metric& m : c.a.metrics())
            n += m.kind == Metric::Kind::delivered ? 1 : 0;
        return n;
    };
    // Receipts for 5 of 7 emojis give a log line but no metric; the metric comes once the last
    // emoji sent is confirmed.
    EXPECT_EQ(delivered(), 0);
    r.seenEmojis = 7;
    c.publishB(r);
    c.advance(1);
    syncA(c);
    EXPECT_EQ(c.a.countLogged("delivered: partner showed emojis up to #7 (last sent "), 1);
    EXPECT_EQ(delivered(), 1);
}

TEST(AppStateSync, FetchFailuresKeepThePartnerOutbox) {
    Couple c;
    Outbox partner;
    partner.mood = QStringLiteral("😊");
    c.publishB(partner);
    syncA(c);
    ASSERT_EQ(c.stateA->partnerOutbox().mood, QStringLiteral("😊"));

    // Receipts that do not open.
    spawn(c.b.mailbox.putReceipts(QByteArray(40, 'x'), c.b.store.myId()));
    c.clock.runDue();
    syncA(c);
    EXPECT_EQ(c.a.countLogged("[ping] fetch FAILED: "), 1);
    EXPECT_EQ(c.stateA->partnerOutbox().mood, QStringLiteral("😊"));
    bool metric = false;
    for (const Metric& m : c.a.metrics())
        metric |= m.name == "fetch" && m.detail && m.detail->startsWith("ping FAILED ");
    EXPECT_TRUE(metric);

    // Receipts without an outbox: deliveries are still noticed (after the first fetch, which
    // reports none).
    Couple d;
    d.stateA->sendEmoji(QStringLiteral("⭐"), EmojiMode::notch);
    d.clock.runDue();
    const auto syncD = [&] {
        spawn(d.stateA->runSync(SyncSource::ping));
        d.clock.runDue();
    };
    syncD();
    EXPECT_TRUE(d.a.logged("[ping] partner has no outbox yet"));
    Receipts r;
    // The earlier sync found nothing of the partner's and doesn't count as the first fetch. These
    // receipts with a seen count of 0 serve as the baseline, so the count of 1 below is noticed as
    // a delivery.
    d.publishB(r);
    syncD(); // the first fetch
    EXPECT_EQ(d.stateA->emojiStatus(), DeliveryStatus::sent);
    r.seenEmojis = 1;
    d.publishB(r);
    // The emoji was sent at time 0 and no other step moves the clock, which gives the exact 2000
    // ms in the log line.
    d.advance(2);
    syncD();
    EXPECT_EQ(d.stateA->emojiStatus(), DeliveryStatus::delivered);
    EXPECT_TRUE(d.a.logged("delivered: partner showed emojis up to #1 (last sent 2000 ms ago)"))
        << d.a.texts().join(u'\n').toStdString();
}

TEST(AppStateSync, PhotoDownloadNeedsAnImage) {
    Couple c;
    c.stateB->start();
    c.clock.runDue();
    // The lambda takes the couple as a parameter instead of capturing it: captures live in the
    // lambda object, a temporary that is gone after this statement, while parameters are kept in
    // the coroutine frame.
    spawn([](Couple& c) -> Task<void> { co_await c.stateB->sendPhoto(jpegBytes(Qt::red)); }(c));
    c.clock.runDue();
    syncA(c);
    // The photo is decoded off the main thread.
    ASSERT_TRUE(pumpUntil([&] { return !c.stateA->partnerPhoto().isNull(); }, &c.clock));
    EXPECT_EQ(c.stateA->myOutbox().seenPhotoId, c.stateB->myOutbox().photo->id);
    // Unlike a new mood, a new photo gets its Home badge even while the notch is closed.
    EXPECT_EQ(c.stateA->unseen(), std::set<NotchTab>{NotchTab::home});
    EXPECT_EQ(c.a.countLogged("photo downloaded (0 KB) in "), 1);
    const QImage good = c.stateA->partnerPhoto();

    // A newer photo record that opens but is no image: the old photo stays and is not seen.
    spawn(c.b.mailbox.putPhoto(seal(QByteArrayLiteral("not a picture"), c.key()), c.b.store.myId()));
    Outbox partner = c.stateB->myOutbox();
    // The new id is what makes a download again; the rest of b's outbox is unchanged.
    partner.photo = SentPhoto{QUuid::createUuid(), c.clock.now()};
    c.publishB(partner);
    syncA(c);
    ASSERT_TRUE(pumpUntil([&] { return c.a.countLogged("photo download FAILED: ") == 1; }, &c.clock));
    EXPECT_EQ(c.stateA->partnerPhoto(), good);
    EXPECT_NE(c.stateA->myOutbox().seenPhotoId, partner.photo->id);
    EXPECT_EQ(c.a.countLogged("photo download FAILED: "), 1);
    // The kept file must still hold the old picture too, or the next launch would have nothing to
    // show. The argument true selects the partner's photo, false one's own.
    QFile file(c.stateA->photos().filePath(true));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QImage::fromData(file.readAll()).isNull());
}

// The photos kept from the last run are read and decoded off the main thread, scaled to the size
// shown; views show their placeholder until then. A photo downloaded while they decode is newer
// and stays.
TEST(AppStateSync, KeptPhotosAreDecodedOffTheMainThreadAndANewerDownloadWins) {
    for (const bool downloadFirst : {false, true}) {
        SCOPED_TRACE(downloadFirst ? "a download ends first" : "nothing else happens");
        Couple c(false);
        // Writes to the folder that Side::create hands to the state, so the files look like
        // leftovers from an earlier run.
        PhotoCache kept(c.a.folder.filePath(QStringLiteral("photos")));
        kept.save(jpegBytes(Qt::blue, 64), false);
        kept.save(jpegBytes(Qt::red, 1500), true);
        QMutex mutex;
        QList<QThread*> decodedOn;
        // With 0 permits both decodes wait until the download has finished; with 2 they go ahead
        // at once.
        QSemaphore mayDecode(downloadFirst ? 0 : 2);
        // Has to be set before buildStates, which copies it into the state's environment. It runs
        // on other threads, hence the lock around the list.
        c.a.decodeKeptPhoto = [&](const QByteArray& bytes) {
            // The 20 s limit keeps a worker from blocking forever if the test ends before release
            // is called.
            mayDecode.tryAcquire(1, 20000);
            QMutexLocker lock(&mutex);
            decodedOn.append(QThread::currentThread());
            return decodePartnerPhoto(bytes).image;
        };
        c.buildStates();
        EXPECT_TRUE(c.stateA->myPhoto().isNull());
        EXPECT_TRUE(c.stateA->partnerPhoto().isNull());

        QImage downloaded;
        if (downloadFirst) {
            c.stateB->start();
            c.clock.runDue();
            spawn([](Couple& c) -> Task<void> { co_await c.stateB->sendPhoto(jpegBytes(Qt::green, 32)); }(c));
            c.clock.runDue();
            syncA(c);
            ASSERT_TRUE(pumpUntil([&] { return !c.stateA->partnerPhoto().isNull(); }, &c.clock));
            downloaded = c.stateA->partnerPhoto();
            EXPECT_EQ(downloaded.size(), QSize(32, 32));
            mayDecode.release(2);
        }
        ASSERT_TRUE(pumpUntil([&] {
            QMutexLocker lock(&mutex);
            return decodedOn.size() == 2;
        }, &c.clock));
        // A decode adds its thread to the list before it starts decoding, so a full list doesn't
        // yet mean that the photo has reached the state.
        ASSERT_TRUE(pumpUntil([&] { return !c.stateA->myPhoto().isNull(); }, &c.clock));
        for (QThread* thread : decodedOn)
            EXPECT_NE(thread, QCoreApplication::instance()->thread());
        // The 64 pixel photo keeps its size, while the partner's 1500 pixel one is scaled down to
        // the size shown.
        EXPECT_EQ(c.stateA->myPhoto().size(), QSize(64, 64));
        if (downloadFirst)
            EXPECT_EQ(c.stateA->partnerPhoto(), downloaded);
        else
            EXPECT_EQ(c.stateA->partnerPhoto().size(), PartnerPhoto::shown);
    }
}

TEST(AppStateSync, ReceiptsArePublishedWhenOnlyTheHeartbeatChanged) {
    Couple c;
    c.publishB(Outbox{});
    syncA(c);
    // Counted after the first fetch, so receipts uploaded by the sync itself don't pass for the
    // heartbeat's.
    const int before = c.a.mailbox.calls(Op::putReceipts);
    // Rings are counted with the partner in the live room; otherwise a missing ring would say
    // nothing about the heartbeat.
    c.a.room->here = true;
    c.stateA->start(); // stamps launchedAt; the heartbeat follows on the first tick
    c.clock.runDue();
    c.advance(1);
    EXPECT_GT(c.a.mailbox.calls(Op::putReceipts), before);
    EXPECT_EQ(c.a.room->rings, 1); // the outbox upload rang; the heartbeat did not
}

} // namespace
} // namespace vm::test
