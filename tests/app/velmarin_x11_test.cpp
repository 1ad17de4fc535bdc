// The real velmarin executable on a private X server with a private service: a fresh profile
// opens the onboarding window; a paired profile hangs its notch at the top centre, logs the launch
// line, answers a push with a ping sync, refuses a second launch and quits from its menu.

#include "mailbox/cloud_store.h"
#include "model/outbox.h"
#include "pairing/pairing_records.h"
#include "platform/cloud_database.h"
#include "platform/device_info.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "store/local_store.h"
#include "store/sealing.h"
#include "cloud_process/cloud_process.h"
#include "support/run_task.h"

#include "app/support/real_app.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace vm::test {
namespace {

struct X11App : ::testing::Test {
    void SetUp() override {
        display = vm::test::privateXDisplay();
        if (display.isEmpty())
            GTEST_SKIP() << "no X server (VELMARIN_TEST_DISPLAY)";
        CloudProcess::Options options;
        options.showLog = false;
        cloud = std::make_unique<CloudProcess>(options);
        ASSERT_TRUE(cloud->start()) << cloud->errorText().toStdString();
    }
    QString display;
    std::unique_ptr<CloudProcess> cloud;
};

TEST_F(X11App, AFreshProfileOpensTheOnboardingWindow) {
    Profile profile;
    App app(profile, *cloud, display);
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("launched Velmarin \u00b7 ")).isEmpty());
    // Xvfb runs no tray host: the app goes on without its heart and says so.
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("no tray: ")).isEmpty());
    QString windows;
    (void)QTest::qWaitFor([&] {
        windows = app.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                      QStringLiteral("^Welcome to Velmarin$")});
        return !windows.trimmed().isEmpty();
    }, kAppWaitMs);
    EXPECT_FALSE(windows.trimmed().isEmpty());
    app.send("menu");
    EXPECT_EQ(app.next(QStringLiteral("menu ")), QStringLiteral("menu Save Diagnostics|-|Quit Velmarin"));
    app.send("quit");
    ASSERT_TRUE(app.finished());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST_F(X11App, APairedProfileShowsTheNotchAnswersPushesAndRunsOnce) {
    Profile profile;
    // The partner: an account of its own on the same service.
    LocalStore partner(Settings::inMemory());
    CloudDatabase::Options db;
    db.baseUrl = QUrl(cloud->httpBase());
    db.token = CloudStore::tokenText(partner.accountToken());
    CloudStore partnerCloud(std::make_shared<CloudDatabase>(db));
    const QString code = QStringLiteral("K7P2QX");
    QString myId;
    QByteArray myPublic;
    {
        const LocalStore mine = profile.store();
        myId = mine.myId();
        myPublic = mine.privateKey().publicKey();
        mine.save(Pairing{myId, partner.myId(), QStringLiteral("Ben"), code, Pairing::Role::inviter,
                          partner.privateKey().publicKey()},
                  QStringLiteral("pairing"));
    }

    App app(profile, *cloud, display);
    const QString launch = waitForLog(profile, QStringLiteral("launched Velmarin"));
    EXPECT_TRUE(launch.endsWith(QStringLiteral("[me] launched Velmarin \u00b7 ") + deviceDescription() +
                                QStringLiteral(" \u00b7 no notch, pill 180\u00d732 \u00b7 checks every 60.0 seconds")))
        << launch.toStdString();
    ASSERT_FALSE(waitForLog(profile, QStringLiteral("ping subscription saved: fast-") + partner.myId()).isEmpty());

    // The hang watchdog runs beside the main thread.
    QStringList threads;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(app.process().processId()))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(app.process().processId()).arg(task));
        if (comm.open(QIODevice::ReadOnly))
            threads << QString::fromUtf8(comm.readAll()).trimmed();
    }
    EXPECT_TRUE(threads.contains(QStringLiteral("Velmarin hang w"))) << threads.join(",").toStdString();

    app.send("panel");
    EXPECT_EQ(app.next(QStringLiteral("panel ")), QStringLiteral("panel 616 0 688 510 visible"));

    // The partner sends: the service pushes, the app syncs on the ping.
    Outbox outbox;
    outbox.emojisSent = 1;
    const SymmetricKey key = pairKey(partner.privateKey(), myPublic, code);
    await(partnerCloud.putOutbox(seal(outbox.toJson(), key), partner.myId()));
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("ping received (subscription ")).isEmpty());
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("[ping] ")).isEmpty());

    // A second launch on the same profile leaves at once and says why.
    App second(profile, *cloud, display);
    ASSERT_TRUE(second.finished());
    EXPECT_NE(second.process().exitCode(), 0);
    EXPECT_TRUE(second.process().readAllStandardError().contains("already running for this profile"));
    EXPECT_EQ(app.process().state(), QProcess::Running);

    app.send("quit");
    ASSERT_TRUE(app.finished());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

} // namespace
} // namespace vm::test
