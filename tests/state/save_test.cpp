#include "state/app_state.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

using Op = MemoryMailbox::Op;

Error offline() { return Error(QStringLiteral("CKErrorDomain"), 4, QStringLiteral("offline")); }

void run(Couple& c, Task<void> task) {
    spawn(std::move(task));
    c.clock.runDue();
}

// Emoji uploads: the first of a burst at once, then at most one per gap (1 s with the partner in
// the live room, else 3 s), and the taps in between travel together.
TEST(AppStateSave, EmojiDebounce) {
    struct Case {
        const char* what;
        bool partnerHere;
        double clockJump; // wall clock moved before the second tap
        std::vector<double> taps;
        std::vector<std::pair<double, int>> uploadsBy; // (time, uploads so far)
    } cases[] = {
        {"partner away", false, 0, {0, 0.25, 1.0, 2.75}, {{0, 1}, {2.75, 1}, {3.0, 2}, {10, 2}}},
        {"partner here", true, 0, {0, 0.25, 0.5}, {{0, 1}, {0.75, 1}, {1.0, 2}, {10, 2}}},
        // The clock set back an hour: the next upload still waits no longer than one gap.
        {"clock set back", false, -3600, {0, 0.25}, {{0, 1}, {3.0, 1}, {3.25, 2}, {10, 2}}},
    };
    for (const Case& k : cases) {
        Couple c;
        c.a.room->here = k.partnerHere;
        double t = 0;
        std::size_t nextTap = 0;
        for (auto [at, uploads] : k.uploadsBy) {
            while (nextTap < k.taps.size() && k.taps[nextTap] <= at) {
                c.advance(k.taps[nextTap] - t);
                t = k.taps[nextTap];
                if (nextTap == 1 && k.clockJump != 0)
                    c.clock.setNow(c.clock.now().adding(k.clockJump));
                c.stateA->sendEmoji(QStringLiteral("⭐"), EmojiMode::notch);
                ++nextTap;
            }
            c.advance(at - t);
            t = at;
            EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), uploads) << k.what << " at " << at;
        }
        EXPECT_EQ(c.stateA->savedOutbox().emojisSent, qint64(k.taps.size())) << k.what;
    }
}

TEST(AppStateSave, OneUploadAtATimeAndOneMoreForChangesMeanwhile) {
    Couple c;
    AppState& s = *c.stateA;
    c.a.mailbox.setDelay(Op::putOutbox, 1);
    s.setMood(QStringLiteral("😊"));
    c.clock.runDue();
    EXPECT_TRUE(s.isSaving());
    // Two more requests while it runs, one of them with a change: one more upload.
    s.setMood(QStringLiteral("🥰"));
    run(c, s.save());
    c.advance(1);
    EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), 2);
    c.advance(1);
    EXPECT_FALSE(s.isSaving());
    EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), 2);
    EXPECT_EQ(s.savedOutbox().mood, QStringLiteral("🥰"));

    // Requests during an upload but no content change (a heartbeat only): no second upload.
    run(c, s.save());
    s.notchOpened();
    run(c, s.save());
    c.advance(5);
    EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), 3);
}

TEST(AppStateSave, OutboxLogLines) {
    Couple c;
    AppState& s = *c.stateA;
    for (int i = 0; i < 3; ++i)
        s.sendEmoji(QStringLiteral("⭐"), EmojiMode::notch);
    c.advance(5);
    ASSERT_EQ(s.savedOutbox().emojisSent, 3);

    c.a.mailbox.failNext(Op::putOutbox, offline());
    c.advance(5);
    s.sendEmoji(QStringLiteral("⭐"), EmojiMode::notch);
    c.clock.runDue();
    EXPECT_TRUE(c.a.logged("save FAILED (emojis 3→4), will retry: CKErrorDomain 4: offline"));
    EXPECT_EQ(s.savedOutbox().emojisSent, 3);
    EXPECT_EQ(c.a.store.load<Outbox>(QStringLiteral("savedOutbox"))->emojisSent, 3);
    EXPECT_EQ(s.emojiStatus(), DeliveryStatus::sending);

    // The next sync uploads again because the content still differs.
    run(c, s.runSync(SyncSource::poll));
    EXPECT_EQ(s.savedOutbox().emojisSent, 4);
    EXPECT_EQ(c.a.store.load<Outbox>(QStringLiteral("savedOutbox"))->emojisSent, 4);

    // An upload that carries only a heartbeat.
    c.a.mailbox.setDelay(Op::putOutbox, 0.125);
    c.a.room->here = true;
    run(c, s.save());
    c.advance(0.125);
    EXPECT_TRUE(c.a.logged("saved outbox (no changes) in 125 ms, rang")) << c.a.texts().join("\n").toStdString();
    EXPECT_EQ(c.a.room->rings, 1);
    bool failedMetric = false;
    for (const Metric& m : c.a.metrics())
        failedMetric |= m.name == "save" && m.detail == QStringLiteral("FAILED CKErrorDomain 4: offline") &&
                        m.owner == c.a.store.myId();
    EXPECT_TRUE(failedMetric);
}

TEST(AppStateSave, ReceiptsRingOnlyForNews) {
    Couple c;
    AppState& s = *c.stateA;
    c.a.room->here = true;
    c.a.mailbox.setDelay(Op::putReceipts, 0.25);
    // News: a seen count (from a sync) and a pet.
    Outbox partner;
    partner.emojisSent = 12;
    partner.lastEmoji = SentEmoji{QStringLiteral("⭐"), EmojiMode::notch, std::nullopt};
    c.publishB(partner);
    s.adoptPet(PetKind::dog, QString());
    run(c, s.runSync(SyncSource::ping));
    c.advance(0.25);
    EXPECT_TRUE(c.a.logged("saved receipts (seen emojis 12, pet) in 250 ms, rang"));
    EXPECT_EQ(c.a.room->rings, 1);
    // Then only the heartbeat: uploaded, no ring.
    c.advance(1);
    const int before = c.a.mailbox.calls(Op::putReceipts);
    s.start();
    c.advance(1.5);
    EXPECT_GT(c.a.mailbox.calls(Op::putReceipts), before);
    EXPECT_EQ(c.a.countLogged("saved receipts (seen emojis 12, pet) in 250 ms, rang"), 1);
    EXPECT_EQ(c.a.room->rings, 2); // the launch stamp's outbox upload, not the heartbeat
}

// Two receipts uploads never overlap, so an older one cannot land last.
TEST(AppStateSave, ReceiptsUploadsAreSingleFlight) {
    Couple c;
    AppState& s = *c.stateA;
    c.a.mailbox.setDelay(Op::putReceipts, 1);
    s.adoptPet(PetKind::cat, QStringLiteral("Tom"));
    c.advance(1); // quiet period over: the upload starts
    s.care(PetCare::feed);
    run(c, s.saveReceipts()); // while the first upload runs
    EXPECT_EQ(c.a.mailbox.calls(Op::putReceipts), 1);
    c.advance(1);
    EXPECT_EQ(c.a.mailbox.calls(Op::putReceipts), 2);
    c.advance(5);
    EXPECT_EQ(c.a.mailbox.calls(Op::putReceipts), 2); // the quiet task of the feed joined it
    EXPECT_EQ(s.savedReceipts(), Receipts(s.myOutbox()));
    // What the cloud holds is the newest.
    const auto stored = c.a.mailbox.record(QStringLiteral("receipts-") + c.a.store.myId());
    ASSERT_TRUE(stored);
    const Receipts cloud = *Receipts::fromJson(openSealed((*stored)["payload"].toByteArray(), c.key()));
    EXPECT_EQ(cloud, Receipts(s.myOutbox()));
}

TEST(AppStateSave, PetActionsShareOneQuietSecond) {
    Couple c;
    AppState& s = *c.stateA;
    s.adoptPet(PetKind::cat, QString());
    c.advance(0.25);
    s.care(PetCare::pet);
    c.advance(0.25);
    s.setPetLook(PetCoat::grey, std::nullopt);
    c.advance(0.375);
    EXPECT_EQ(c.a.mailbox.calls(Op::putReceipts), 0);
    c.advance(0.125);
    EXPECT_EQ(c.a.mailbox.calls(Op::putReceipts), 1);
    c.advance(5);
    EXPECT_EQ(c.a.mailbox.calls(Op::putReceipts), 1);
    EXPECT_EQ(c.a.mailbox.calls(Op::putOutbox), 0); // pet actions travel as receipts
}

} // namespace
} // namespace vm::test
