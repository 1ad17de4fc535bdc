// Two bells in one room on the real velmarin-cloud (loopback). Sockets run in real time; each
// bell's waits run on its own virtual clock, so the back-off series is checked exactly.

#include "mailbox/live_bell.h"
#include "cloud_process/cloud_process.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace vm {
namespace {

struct Side {
    Side(const QByteArray& key, Pairing::Role role, const QString& base)
        : bell(std::make_unique<LiveBell>(key, role, QUrl(base), clock)) {
        bell->onNote = [this](const QString& note) { notes << note; };
        bell->onCheck = [this] { ++checks; };
        bell->start();
    }
    bool waitForNote(const QString& prefix, qsizetype from = 0) {
        return QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < notes.size(); ++i) {
                    if (notes[i].startsWith(prefix))
                        return true;
                }
                return false;
            },
            10000);
    }

    VirtualClock clock;
    std::unique_ptr<LiveBell> bell;
    QStringList notes;
    int checks = 0;
};

TEST(LiveRoomOnTheService, PartnersMeetRingLeaveAndComeBackAfterARestart) {
    test::CloudProcess cloud;
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    const quint16 port = cloud.port();
    const QByteArray key(32, '\x5a');

    Side ana(key, Pairing::Role::inviter, cloud.wsBase());
    ASSERT_TRUE(ana.waitForNote("connected")) << ana.notes.join(" | ").toStdString();
    EXPECT_FALSE(ana.bell->partnerHere());
    auto ben = std::make_unique<Side>(key, Pairing::Role::joiner, cloud.wsBase());
    ASSERT_TRUE(ana.waitForNote("partner here too"));
    ASSERT_TRUE(ben->waitForNote("partner here too"));
    EXPECT_TRUE(ana.bell->partnerHere());
    EXPECT_TRUE(ben->bell->partnerHere());

    // Another couple's room is another room.
    Side stranger(QByteArray(32, '\x11'), Pairing::Role::joiner, cloud.wsBase());
    ASSERT_TRUE(stranger.waitForNote("connected"));
    EXPECT_FALSE(stranger.bell->partnerHere());

    // A ring reaches the other side only.
    const int anaChecks = ana.checks, benChecks = ben->checks;
    ana.bell->ring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ben->checks == benChecks + 1; }, 10000));
    EXPECT_EQ(ben->notes.last(), "rung: checking now");
    ben->bell->ring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ana.checks == anaChecks + 1; }, 10000));
    EXPECT_EQ(stranger.checks, 1); // its own "here 1" only

    // One side goes away: the other learns at once.
    const qsizetype before = ana.notes.size();
    ben.reset();
    ASSERT_TRUE(ana.waitForNote("partner left", before));
    EXPECT_FALSE(ana.bell->partnerHere());

    // The service dies and comes back on the same port: 2 s after the connection ended, then
    // 4 s and 8 s after each failed attempt, and the next attempt after the restart connects.
    cloud.kill();
    ASSERT_TRUE(ana.waitForNote("disconnected: ", before));
    const double stamp = ana.clock.uptime(Clock::Kind::Suspending);
    auto attemptAfter = [&](double wait) {
        const qsizetype from = ana.notes.size();
        ana.clock.advance(wait - 0.25);
        EXPECT_EQ(ana.bell->socket(), nullptr) << "too early: " << wait;
        ana.clock.advance(0.25);
        EXPECT_NE(ana.bell->socket(), nullptr) << "not after " << wait;
        return from;
    };
    for (double wait : {2, 4, 8})
        ASSERT_TRUE(ana.waitForNote("couldn't connect: ", attemptAfter(wait)));

    test::CloudProcess::Options again;
    again.dataFolder = cloud.dataFolder();
    again.extraArgs = {"--port", QString::number(port)};
    test::CloudProcess restarted(again);
    ASSERT_TRUE(restarted.start()) << restarted.errorText().toStdString();
    ASSERT_EQ(restarted.port(), port);
    ASSERT_TRUE(ana.waitForNote("connected", attemptAfter(16)));
    EXPECT_EQ(ana.clock.uptime(Clock::Kind::Suspending) - stamp, 2 + 4 + 8 + 16);
    Side benAgain(key, Pairing::Role::joiner, restarted.wsBase());
    ASSERT_TRUE(ana.waitForNote("partner here too", before));
}

} // namespace
} // namespace vm
