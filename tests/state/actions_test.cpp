/*
 * Drives the user's actions on one side of a simulated couple and checks what each leaves behind:
 * the outbox in memory, its copy in the local store, the log and the calls to the mailbox. An
 * action changes the local outbox at once, while uploads, timers and syncs move only when the test
 * runs or advances the simulated clock; savedOutbox then shows what the cloud has confirmed. Tests
 * that need something in the store beforehand build the couple with false, fill the store and only
 * then build the states.
 */
#include "model/calendar.h"
#include "state/app_state.h"
#include "state/image_bytes.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace vm::test {
namespace {

using Op = MemoryMailbox::Op;

// The characters are i % 10 for i = 0 to 24. Trimming to 24 entries drops i = 0, so the list
// starts with "1", and the last send, i = 24, is the "4" in the log. The counter goes on to 25, as
// it counts sends and not the entries kept.
TEST(AppStateActions, EmojiKeepsTheLast24) {
    Couple c;
    for (int i = 0; i < 25; ++i)
        c.stateA->sendEmoji(QString::number(i % 10), i == 24 ? EmojiMode::fullScreen : EmojiMode::notch);
    const Outbox& o = c.stateA->myOutbox();
    EXPECT_EQ(o.emojisSent, 25);
    ASSERT_EQ(o.recentEmojis->size(), 24);
    EXPECT_EQ(o.recentEmojis->first().character, "1");
    EXPECT_EQ(o.lastEmoji->mode, EmojiMode::fullScreen);
    // The clock has not run yet, so the stored copy must have been written by the action itself
    // and not by a later upload.
    EXPECT_EQ(c.a.store.load<Outbox>(QStringLiteral("myOutbox")), o);
    EXPECT_TRUE(c.a.logged("tap: emoji #25 4 (fullScreen)"));
}

// The accepted first text is exactly 60 characters (15 + 14 + 14 + 14 letters and three spaces)
// with a longest word of 15. The refused ones are 61 characters, eleven words, a single word of 16
// letters, and nothing but blanks. The last case is trimmed at both ends and has its plain heart
// replaced by the red emoji.
TEST(AppStateActions, Whispers) {
    struct Case {
        QString text;
        bool sent;
        QString stored;
    } cases[] = {
        {QString(15, 'a') + ' ' + QString(14, 'b') + ' ' + QString(14, 'c') + ' ' + QString(14, 'd'), true, {}},
        {QString(61, QChar('a')), false, {}},
        {QStringLiteral("a b c d e f g h i j k"), false, {}},
        {QStringLiteral("abcdefghijklmnop"), false, {}},
        {QStringLiteral("   "), false, {}},
        {QStringLiteral("  miss you \u2661 \n"), true, QStringLiteral("miss you ❤️")},
    };
    for (const Case& k : cases) {
        Couple c;
        const Outbox before = c.stateA->myOutbox();
        EXPECT_EQ(c.stateA->sendNote(k.text, BannerMode::untilOpened), k.sent) << k.text.toStdString();
        if (!k.sent) {
            // A refused note must leave no trace: the outbox equals its earlier copy and not even
            // the tap is logged.
            EXPECT_EQ(c.stateA->myOutbox(), before);
            EXPECT_EQ(c.a.countLogged("tap: note"), 0);
            continue;
        }
        // An empty stored text means that the case makes no claim about the wording, only about
        // being accepted.
        if (!k.stored.isEmpty()) {
            EXPECT_EQ(c.stateA->myOutbox().message->text, k.stored);
        }
        // Running the clock completes the upload. The status stops at sent, because the partner's
        // side has confirmed nothing.
        c.clock.runDue();
        EXPECT_EQ(c.stateA->noteStatus(), DeliveryStatus::sent);
    }

    Couple c;
    ASSERT_TRUE(c.stateA->sendNote(QStringLiteral("one"), BannerMode::three));
    EXPECT_TRUE(c.a.logged("tap: note (1 words, three)"));
    // The first note has no predecessor, so the history is absent, not an empty list.
    EXPECT_FALSE(c.stateA->myOutbox().earlierMessages);
    // Together with "one" this makes eleven notes. "note 11" is the current one, which leaves ten
    // earlier ones; the history holds nine, so "one" falls out and "note 2" becomes the oldest.
    for (int i = 2; i <= 11; ++i)
        c.stateA->sendNote(QStringLiteral("note %1").arg(i), BannerMode::three);
    const Outbox& o = c.stateA->myOutbox();
    EXPECT_EQ(o.message->text, "note 11");
    ASSERT_EQ(o.earlierMessages->size(), 9);
    EXPECT_EQ(o.earlierMessages->first().text, "note 2");
    EXPECT_EQ(o.earlierMessages->last().text, "note 10");
}

TEST(AppStateActions, Pet) {
    Couple c;
    AppState& s = *c.stateA;
    s.care(PetCare::feed); // no pet yet: nothing
    s.setPetLook(PetCoat::grey, std::nullopt);
    EXPECT_FALSE(s.myOutbox().petCare);
    EXPECT_FALSE(s.myOutbox().petLook);

    // A name of nothing but white space counts as no name, and the dog gets the default one.
    s.adoptPet(PetKind::dog, QStringLiteral("  \n "));
    EXPECT_EQ(s.myOutbox().petAdoption->name, "Biscuit");
    EXPECT_TRUE(c.a.logged("tap: adopted a dog"));
    // A second adoption is ignored: the dog stays, and with it its name.
    s.adoptPet(PetKind::cat, QStringLiteral("Tom"));
    EXPECT_EQ(s.myOutbox().petAdoption->kind, PetKind::dog);
    EXPECT_FALSE(s.lastActivity()); // adopting is not activity

    // Thirteen plays are cut to twelve. There is no feeding among them that would have to be kept
    // in addition.
    for (int i = 0; i < 13; ++i)
        s.care(PetCare::play);
    EXPECT_EQ(s.myOutbox().petCare->size(), 12);
    EXPECT_TRUE(s.lastActivity());

    // The partner's newer look is the current one: a coat alone keeps its accessory.
    Outbox partner;
    // This side has set no look of its own so far, so the scarf expected below can come only from
    // the partner's outbox, which the sync fetches.
    partner.petLook = PetLook{PetCoat::cream, PetAccessory::scarf, c.clock.now()};
    c.publishB(partner);
    spawn(s.runSync(SyncSource::ping));
    c.clock.runDue();
    // The second that passes gives the new look a later time than the partner's, so it is the
    // newer of the two.
    c.advance(1);
    s.setPetLook(PetCoat::choco, std::nullopt);
    EXPECT_EQ(s.myOutbox().petLook, (PetLook{PetCoat::choco, PetAccessory::scarf, c.clock.now()}));
    EXPECT_TRUE(c.a.logged("tap: pet look"));
}

// A fed pet stays fed however much it is petted afterwards.
TEST(AppStateActions, TheLastFeedingSurvivesTrimming) {
    Couple c;
    AppState& s = *c.stateA;
    s.adoptPet(PetKind::cat, QString());
    // With an hour between them, adoption and feeding are different instants, so the lastFed check
    // at the end can match only the feeding.
    c.advance(3600);
    s.care(PetCare::feed);
    for (int i = 0; i < 12; ++i) {
        c.advance(60);
        s.care(PetCare::pet);
    }
    // One feeding and twelve pettings: the usual limit of twelve would cut the oldest entry, which
    // is the feeding, so it is kept as a thirteenth.
    ASSERT_EQ(s.myOutbox().petCare->size(), 13);
    // The pet is now 47 hours and 12 minutes past its feeding, but 48 hours and 12 minutes past
    // its adoption.
    c.advance(47 * 3600);
    EXPECT_NE(s.pet()->feeling(c.clock.now()), PetFeeling::sick);
    EXPECT_EQ(s.pet()->lastFed(), s.myOutbox().petCare->first().at);
}

// Only the day counts: 12:30 is cut back to midnight before it is kept. 23:59 on the same day
// therefore gives the same value, and the second call neither logs nor uploads anything.
TEST(AppStateActions, TogetherSince) {
    Couple c;
    AppState& s = *c.stateA;
    const Date noon = instantOf(QDate(2024, 5, 17), QTime(12, 30));
    s.setTogetherSince(noon);
    const Date day = instantOf(QDate(2024, 5, 17), QTime(0, 0));
    EXPECT_EQ(s.togetherSince(), day);
    EXPECT_EQ(c.a.store.togetherSince(), day);
    // The time of the change is kept beside the date itself and is not cut to the day.
    EXPECT_EQ(s.myOutbox().togetherSinceSetAt, c.clock.now());
    c.clock.runDue();
    EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), 1);
    s.setTogetherSince(instantOf(QDate(2024, 5, 17), QTime(23, 59)));
    c.clock.runDue();
    EXPECT_EQ(c.a.countLogged("changed together-since date"), 1);
    EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), 1);
}

TEST(AppStateActions, HidingAndShowingAgain) {
    struct Case {
        const char* what;
        double until; // seconds from now; < -1e9: until I'm back
        std::optional<double> returnsAfter;
    } cases[] = {
        {"an hour", 3600, 3600},
        {"already past", -5, 0},
        {"until back", -2e10, std::nullopt},
    };
    for (const Case& k : cases) {
        Couple c;
        AppState& s = *c.stateA;
        // Values below -1e9 are only a marker in the table and are never added to the clock; they
        // become distantFuture, the date that stands for an open end.
        const Date until = k.until < -1e9 ? Date::distantFuture() : c.clock.now().adding(k.until);
        s.hide(until);
        // Hiding reports a change even when its end has already passed; the return then follows as
        // a second change.
        EXPECT_EQ(c.a.hiddenChanges, 1) << k.what;
        EXPECT_EQ(s.myOutbox().awayUntil, until) << k.what;
        EXPECT_EQ(c.a.store.hiddenUntil(), until) << k.what;
        if (k.returnsAfter) {
            // Stops one second before the end, at 3599 s for the hour, to see that the notch is
            // still hidden. For an end in the past the wait is clamped to zero and that check is
            // skipped.
            c.advance(std::max(0.0, *k.returnsAfter - 1));
            if (*k.returnsAfter > 0) {
                EXPECT_TRUE(s.hiddenUntil()) << k.what;
            }
            c.advance(1);
            EXPECT_FALSE(s.hiddenUntil()) << k.what;
            EXPECT_FALSE(c.a.store.hiddenUntil()) << k.what;
            EXPECT_EQ(c.a.hiddenChanges, 2) << k.what;
        } else {
            EXPECT_TRUE(c.a.logged("hidden until I'm back")) << k.what;
            // More than a day passes, and no timer may end a hiding that has no end.
            c.advance(100000);
            EXPECT_TRUE(s.hiddenUntil()) << k.what;
        }
    }

    // The menu shows the notch before the timer: the timer does not show it a second time, and
    // a new hiding replaces the previous timer.
    Couple c;
    AppState& s = *c.stateA;
    s.hide(c.clock.now().adding(60));
    s.hide(c.clock.now().adding(600));
    // One second past the first end but well before the second, so a first timer left running
    // would show itself here.
    c.advance(61);
    EXPECT_TRUE(s.hiddenUntil());
    s.showAgain();
    EXPECT_FALSE(s.myOutbox().awayUntil);
    // Goes past the 600 s of the second hiding, whose timer must find nothing left to do.
    c.advance(1000);
    EXPECT_EQ(c.a.countLogged("shown again"), 1);
    // Two hidings and one return; the second hiding counts as a change of its own.
    EXPECT_EQ(c.a.hiddenChanges, 3);
    c.clock.runDue();
    // The cleared away date has to reach the cloud as well, or the partner would go on seeing this
    // side as away.
    EXPECT_FALSE(s.savedOutbox().awayUntil);

    // A hiding restored at launch ends through the timer that start() arms.
    Couple d(false);
    // The date has to be in the store before buildStates, since the state takes up a stored hiding
    // when it is built.
    d.a.store.setHiddenUntil(d.clock.now().adding(30));
    d.buildStates();
    d.stateA->start();
    d.advance(31);
    EXPECT_FALSE(d.stateA->hiddenUntil());
}

// A hiding chosen at 23:00 until 07:00 ends at 07:00 by the wall clock: also across a night
// asleep, and when the wall clock is set or corrected meanwhile.
TEST(AppStateActions, TimedHidingEndsByTheWallClock) {
    // At 23:05 there are 7 h 55 min left. An hour asleep plus an hour's correction makes it 01:05,
    // with 5 h 55 min left; setting the clock back makes it 22:05, with 8 h 55 min left. A timer
    // that only counted uptime would end the first of these late and the second early. Both allow
    // wallClockRecheck on top, because a changed clock is noticed only at the next recheck.
    struct Case {
        const char* what;
        std::function<void(Couple&)> meanwhile; // from 23:05
        double shownBy;                         // seconds of uptime after 23:05, at most
        double hiddenStillAt;                   // and not before this
    } cases[] = {
        {"awake all night", [](Couple&) {}, 7 * 3600 + 55 * 60, 7 * 3600 + 54 * 60},
        {"asleep 23:05 to 07:30", [](Couple& c) { c.clock.sleepMachine(8 * 3600 + 25 * 60); }, 1, 0},
        {"clock corrected forward by an hour on waking",
         [](Couple& c) {
             c.clock.sleepMachine(3600);
             c.clock.setNow(c.clock.now().adding(3600));
         },
         5 * 3600 + 55 * 60 + AppState::wallClockRecheck, 5 * 3600 + 54 * 60},
        {"clock set back an hour", [](Couple& c) { c.clock.setNow(c.clock.now().adding(-3600)); },
         8 * 3600 + 55 * 60 + AppState::wallClockRecheck, 8 * 3600 + 54 * 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Couple c;
        AppState& s = *c.stateA;
        const Date until = c.clock.now().adding(8 * 3600); // "23:00" until "07:00"
        s.hide(until);
        c.advance(5 * 60);
        k.meanwhile(c);
        c.advance(k.hiddenStillAt);
        // Zero means no claim: after the night asleep the end has already passed, so the notch may
        // come back at once.
        if (k.hiddenStillAt > 0) {
            EXPECT_TRUE(s.hiddenUntil());
        }
        // Advances only by the difference, as the time up to hiddenStillAt has already run.
        c.advance(k.shownBy - k.hiddenStillAt);
        EXPECT_FALSE(s.hiddenUntil());
        EXPECT_EQ(c.a.countLogged("shown again"), 1);
    }
}

TEST(AppStateActions, BannerBookkeeping) {
    Couple c(false);
    c.a.store.save(Message{QUuid::createUuid(), QStringLiteral("hi"), BannerMode::three, c.clock.now()},
                   QStringLiteral("banner"));
    c.buildStates();
    AppState& s = *c.stateA;
    // Only the first appearance sets the start time. The second one, five seconds later, must not
    // restart the banner's time.
    s.bannerAppeared();
    const Date first = c.clock.now();
    c.advance(5);
    s.bannerAppeared();
    EXPECT_EQ(s.bannerStartedAt(), first);
    EXPECT_EQ(c.a.store.bannerStartedAt(), first);

    s.setVisibleTab(NotchTab::home);
    EXPECT_TRUE(s.banner());
    // Opening the note page counts as reading the banner. Its stored copy has to go too, or the
    // next build would bring it back.
    s.setVisibleTab(NotchTab::note);
    EXPECT_FALSE(s.banner());
    EXPECT_FALSE(s.bannerStartedAt());
    EXPECT_FALSE(c.a.store.defaults().contains(QStringLiteral("banner")));
    s.bannerAppeared(); // no banner: nothing
    EXPECT_FALSE(s.bannerStartedAt());
}

TEST(AppStateActions, PhotoUploadFailuresChangeNothing) {
    struct Case {
        const char* what;
        bool failUpload;
        bool blockFolder;
    } cases[] = {
        {"upload fails", true, false},
        {"local write fails", false, true},
    };
    for (const Case& k : cases) {
        Couple c;
        AppState& s = *c.stateA;
        bool ok = false;
        const QByteArray first = jpegBytes(Qt::blue);
        // The lambda captures nothing and takes what it needs as parameters. A coroutine keeps its
        // parameters in its own frame, while captures would live in the closure, a temporary that
        // is gone after this statement. Only references to s and ok are kept, so both must outlive
        // the task.
        spawn([](AppState& s, QByteArray jpeg, bool& ok) -> Task<void> { ok = co_await s.sendPhoto(jpeg); }(
            s, first, ok));
        c.clock.runDue();
        ASSERT_TRUE(ok) << k.what;
        // Taken after a successful send, so the failing one has an earlier photo, outbox entry and
        // upload count to preserve.
        const Outbox before = s.myOutbox();
        const QImage photo = s.myPhoto();
        const int uploads = c.a.mailbox.calls(Op::putPhoto);

        if (k.failUpload)
            c.a.mailbox.failNext(Op::putPhoto, Error(QStringLiteral("CKErrorDomain"), 4, QStringLiteral("offline")));
        if (k.blockFolder) {
            // The photo folder turns into a file: nothing can be written there.
            const QString folder = s.photos().directory();
            // rmdir removes only an empty folder, so the photo in it has to go first; the blocker
            // then takes the folder's path.
            QFile::remove(s.photos().filePath(false));
            QDir().rmdir(folder);
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        spawn([](AppState& s, QByteArray jpeg, bool& ok) -> Task<void> { ok = co_await s.sendPhoto(jpeg); }(
            s, jpegBytes(Qt::green), ok));
        c.clock.runDue();
        EXPECT_FALSE(ok) << k.what;
        EXPECT_EQ(s.myOutbox(), before) << k.what;
        EXPECT_EQ(s.myPhoto(), photo) << k.what;
        EXPECT_EQ(c.a.countLogged("photo upload FAILED: "), 1) << k.what;
        if (k.failUpload) {
            // Checked only when the upload fails, as the other case has deleted this file itself.
            QFile mine(s.photos().filePath(false));
            ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
            EXPECT_EQ(mine.readAll(), first) << k.what;
        } else {
            // Nothing reached the cloud, so both machines still agree on the earlier photo.
            EXPECT_EQ(c.a.mailbox.calls(Op::putPhoto), uploads) << k.what;
        }
    }
}

// The first of two overlapping photo sends fails while the second is under way: the newer
// photo is what ends up on disk, on screen, in the cloud and named by the outbox.
TEST(AppStateActions, OverlappingPhotoSendsEndWithTheNewerPhoto) {
    Couple c;
    AppState& s = *c.stateA;
    const auto send = [](AppState& s, QByteArray jpeg, std::optional<bool>& ok) -> Task<void> {
        ok = co_await s.sendPhoto(std::move(jpeg));
    };
    const QByteArray older = jpegBytes(Qt::blue);
    const QByteArray newer = jpegBytes(Qt::green);
    // The older send runs from second 0 and takes the single failure; the newer one starts at
    // second 1, before the older has ended at second 2. Ten more seconds leave time for both to
    // finish.
    c.a.mailbox.setDelay(Op::putPhoto, 2);
    c.a.mailbox.failNext(Op::putPhoto, Error(QStringLiteral("CKErrorDomain"), 4, QStringLiteral("offline")));
    // Optional, so that a send that never finished differs from one that returned false.
    std::optional<bool> first, second;
    spawn(send(s, older, first));
    c.advance(1);
    spawn(send(s, newer, second));
    c.advance(10);
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, true);

    QFile mine(s.photos().filePath(false));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    // Compared within EXPECT_TRUE so that a mismatch does not print two whole pictures.
    EXPECT_TRUE(mine.readAll() == newer);
    EXPECT_EQ(s.myPhoto(), decodeImage(newer));
    ASSERT_TRUE(s.myOutbox().photo);
    EXPECT_EQ(s.savedOutbox().photo, s.myOutbox().photo);
    std::optional<QByteArray> inCloud;
    // Fetches through the partner's mailbox and opens the result with the couple's key, so this
    // checks what the partner would really receive.
    spawn([](Side& b, QString owner, std::optional<QByteArray>& out) -> Task<void> {
        out = co_await b.mailbox.fetchPhoto(owner);
    }(c.b, c.a.store.myId(), inCloud));
    c.advance(1);
    ASSERT_TRUE(inCloud);
    EXPECT_TRUE(openSealed(*inCloud, c.key()) == newer);
}

// The page that awaits sendPhoto may go while the photo or the outbox is still uploading: its
// task dies with it, and neither the local photo nor later saves may be left behind.
TEST(AppStateActions, PhotoCallerGoneMidUpload) {
    // With a delay of one second each, the photo uploads during the first second and the outbox
    // during the next. Leaving at 0.5 s thus hits the photo upload and leaving at 1.5 s the outbox
    // save.
    struct Case {
        const char* what;
        double goneAfter;  // seconds after the send began
        bool photoStands; // the new photo reached the cloud and the outbox
    } cases[] = {
        {"during the photo upload", 0.5, false},
        {"during the outbox save", 1.5, true},
    };
    for (const Case& k : cases) {
        Couple c;
        AppState& s = *c.stateA;
        const QByteArray first = jpegBytes(Qt::blue);
        spawn([](AppState& s, QByteArray jpeg) -> Task<void> { co_await s.sendPhoto(jpeg); }(s, first));
        c.clock.runDue();
        // The delays are set only after the first photo is through, so they slow down the second
        // send and the mood change.
        c.a.mailbox.setDelay(Op::putPhoto, 1);
        c.a.mailbox.setDelay(Op::putOutbox, 1);

        const QByteArray second = jpegBytes(Qt::green);
        // The page is the context object given to spawn; destroying it destroys the waiting task
        // too.
        auto page = std::make_unique<QObject>();
        spawn([](AppState& s, QByteArray jpeg) -> Task<void> { co_await s.sendPhoto(jpeg); }(s, second),
              page.get());
        c.advance(k.goneAfter);
        page.reset();

        // The clock has not moved since the page went, so the file must already be right when the
        // task is destroyed, without a later step to repair it.
        QFile mine(s.photos().filePath(false));
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly)) << k.what;
        EXPECT_TRUE(mine.readAll() == (k.photoStands ? second : first)) << k.what;

        // Later changes still reach the cloud.
        s.setMood(QStringLiteral("🌙"));
        // Long enough for an outbox upload of one second. A save still marked as running on behalf
        // of the dead task would show in isSaving.
        c.advance(5);
        EXPECT_FALSE(s.isSaving()) << k.what;
        EXPECT_EQ(s.savedOutbox().mood, QStringLiteral("🌙")) << k.what;
        EXPECT_TRUE(s.savedOutbox() == s.myOutbox()) << k.what;
    }
}

} // namespace
} // namespace vm::test
