// What a screen reader finds: the real velmarin executable on a private X server, with Qt's
// accessibility bridge on, read from outside over the session's accessibility bus (AT-SPI) by
// tests/app/accessibility_tree.py, which walks the tree with pyatspi as a reader does. The notch is
// opened by the pointer; everything after that goes through the accessibility actions.

#include "app/support/real_app.h"
#include "mailbox/cloud_store.h"
#include "model/outbox.h"
#include "pairing/pairing_records.h"
#include "platform/cloud_database.h"
#include "platform/settings.h"
#include "store/sealing.h"
#include "support/run_task.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <QUuid>

namespace vm::test {
namespace {

TEST(Accessibility, AReaderFindsNamesValuesAndPressesThroughTheTree) {
    const QString display = privateXDisplay();
    if (display.isEmpty())
        GTEST_SKIP() << "no X server (VELMARIN_TEST_DISPLAY)";
    if (qEnvironmentVariableIsEmpty("VELMARIN_TEST_A11Y"))
        GTEST_SKIP() << "no accessibility bus (VELMARIN_TEST_A11Y; scripts/test-session.sh starts one)";
    CloudProcess::Options options;
    options.showLog = false;
    CloudProcess cloud(options);
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();

    // A paired profile, and its partner's account on the same service.
    Profile profile;
    LocalStore partner(Settings::inMemory());
    CloudDatabase::Options db;
    db.baseUrl = QUrl(cloud.httpBase());
    db.token = CloudDatabase::tokenText(partner.accountToken());
    CloudStore partnerCloud(std::make_shared<CloudDatabase>(db));
    const QString code = QStringLiteral("K7P2QX");
    QByteArray myPublic;
    {
        const LocalStore mine = profile.store();
        myPublic = mine.privateKey().publicKey();
        mine.save(Pairing{mine.myId(), partner.myId(), QStringLiteral("Ben"), code, Pairing::Role::inviter,
                          partner.privateKey().publicKey()},
                  QStringLiteral("pairing"));
        mine.defaults().setString(QStringLiteral("myName"), QStringLiteral("Ana"));
    }

    QProcessEnvironment a11y;
    a11y.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    a11y.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    App app(profile, cloud, display, a11y);
    ASSERT_FALSE(waitForLog(profile, QStringLiteral("ping subscription saved: fast-") + partner.myId()).isEmpty());

    // The pointer opens the notch and stays over it, so it stays open.
    app.send("panel");
    const QStringList panel = app.next(QStringLiteral("panel ")).split(QLatin1Char(' '));
    ASSERT_EQ(panel.size(), 6);
    // The panel's place is in the app's logical pixels; the pointer moves in the screen's.
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1;
    const int centreX = int((panel[1].toInt() + panel[3].toInt() / 2) * scale);
    app.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centreX),
                                        QString::number(int(12 * scale))});

    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VELMARIN_SOURCE_DIR "/tests/app/accessibility_tree.py"),
                  QString::number(app.process().processId())});
    ASSERT_TRUE(reader.waitForStarted());
    QString transcript;
    bool sent = false;
    const QDeadlineTimer deadline(180000);
    while (reader.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        reader.waitForReadyRead(200);
        while (reader.canReadLine()) {
            const QString line = QString::fromUtf8(reader.readLine());
            transcript += line;
            if (line.trimmed() != QLatin1String("send a whisper") || sent)
                continue;
            // The partner whispers while another page is on screen: the Whispers tab is badged.
            Outbox outbox;
            outbox.message = Message{QUuid::createUuid(), QStringLiteral("lunch at 1?"), BannerMode::three,
                                     Date::fromQDateTime(QDateTime::currentDateTimeUtc())};
            const SymmetricKey key = pairKey(partner.privateKey(), myPublic, code);
            await(partnerCloud.putOutbox(seal(outbox.toJson(), key), partner.myId()));
            reader.write("sent\n");
            sent = true;
        }
    }
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished(5000);
    }
    transcript += QString::fromUtf8(reader.readAll());
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit) << transcript.toStdString();
    EXPECT_EQ(reader.exitCode(), 0) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(QLatin1String("every element found"))) << transcript.toStdString();

    app.send("quit");
    EXPECT_TRUE(app.finished());
}

} // namespace
} // namespace vm::test
