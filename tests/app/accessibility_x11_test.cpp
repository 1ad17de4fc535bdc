// What a screen reader finds: the real velmarin executable on a private X server, with Qt's
// accessibility bridge on, read from outside over the session's accessibility bus (AT-SPI) by
// tests/app/accessibility_tree.py, which walks the tree with pyatspi as a reader does. The closed
// notch is read first; the pointer opens it; everything after that goes through the accessibility
// actions. Run once more at twice the density (At2x.).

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
#include <QProcessEnvironment>
#include <QProcess>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vm::test {
namespace {

// A paired profile (Ana, paired with Ben) on a private service, and the partner's account there.
class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        display = privateXDisplay();
        if (display.isEmpty())
            GTEST_SKIP() << "no X server (VELMARIN_TEST_DISPLAY)";
        if (qEnvironmentVariableIsEmpty("VELMARIN_TEST_A11Y"))
            GTEST_SKIP() << "no accessibility bus (VELMARIN_TEST_A11Y; scripts/test-session.sh starts one)";
        CloudProcess::Options options;
        options.showLog = false;
        cloud = std::make_unique<CloudProcess>(options);
        ASSERT_TRUE(cloud->start()) << cloud->errorText().toStdString();
        CloudDatabase::Options db;
        db.baseUrl = QUrl(cloud->httpBase());
        db.token = CloudDatabase::tokenText(partner.accountToken());
        partnerCloud = std::make_unique<CloudStore>(std::make_shared<CloudDatabase>(db));
        const LocalStore mine = profile.store();
        myId = mine.myId();
        key.emplace(pairKey(partner.privateKey(), mine.privateKey().publicKey(), code));
        mine.save(Pairing{mine.myId(), partner.myId(), QStringLiteral("Ben"), code, Pairing::Role::inviter,
                          partner.privateKey().publicKey()},
                  QStringLiteral("pairing"));
        mine.defaults().setString(QStringLiteral("myName"), QStringLiteral("Ana"));
        a11y.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        a11y.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    }

    // Starts the reader on the app with its arguments; it runs X clients on the app's display.
    // Runs the screen-reader script in `mode` against the app, handing each line it prints to
    // `onLine` (which may answer on the script's input), until it ends; what it printed, after
    // checking it ended by itself and well.
    QString converse(App& app, const QString& mode, const std::function<void(const QString&, QProcess&)>& onLine) {
        QProcess reader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        reader.setProcessEnvironment(env);
        reader.setProcessChannelMode(QProcess::MergedChannels);
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(VELMARIN_SOURCE_DIR "/tests/app/accessibility_tree.py"),
                      QString::number(app.process().processId()), mode});
        EXPECT_TRUE(reader.waitForStarted());
        QString transcript;
        const QDeadlineTimer deadline(180000);
        while (reader.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            reader.waitForReadyRead(200);
            while (reader.canReadLine()) {
                const QString line = QString::fromUtf8(reader.readLine());
                transcript += line;
                onLine(line.trimmed(), reader);
            }
        }
        if (reader.state() != QProcess::NotRunning) {
            reader.kill();
            reader.waitForFinished(5000);
        }
        transcript += QString::fromUtf8(reader.readAll());
        EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit) << transcript.toStdString();
        EXPECT_EQ(reader.exitCode(), 0) << transcript.toStdString();
        return transcript;
    }

    // What this profile's app last uploaded, as the partner reads it.
    Outbox uploaded() {
        const OutboxAndReceipts fetched = await(partnerCloud->fetchOutboxAndReceipts(myId));
        if (!fetched.outbox)
            return {};
        return Outbox::fromJson(openSealed(*fetched.outbox, *key)).value_or(Outbox{});
    }

    QString display;
    std::unique_ptr<CloudProcess> cloud;
    Profile profile;
    LocalStore partner{Settings::inMemory()};
    std::unique_ptr<CloudStore> partnerCloud;
    const QString code = QStringLiteral("K7P2QX");
    QString myId;
    std::optional<SymmetricKey> key;
    QProcessEnvironment a11y;
};

TEST_F(Accessibility, AReaderFindsNamesValuesAndPressesThroughTheTree) {
    App app(profile, *cloud, display, a11y);
    ASSERT_FALSE(waitForLog(profile, QStringLiteral("ping subscription saved: fast-") + partner.myId()).isEmpty());

    app.send("panel");
    const QStringList panel = app.next(QStringLiteral("panel ")).split(QLatin1Char(' '));
    ASSERT_EQ(panel.size(), 6);
    // The panel's place is in the app's logical pixels; the pointer moves in the screen's.
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1;
    const int centreX = int((panel[1].toInt() + panel[3].toInt() / 2) * scale);

    bool sent = false;
    const QString transcript = converse(app, QStringLiteral("read"), [&](const QString& line, QProcess& reader) {
        if (line == QLatin1String("open the notch")) {
            // The pointer opens the notch and stays over it, so it stays open.
            app.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centreX),
                                                QString::number(int(12 * scale))});
            reader.write("open\n");
            return;
        }
        if (line != QLatin1String("send a whisper") || sent)
            return;
        // The partner whispers (missing you) while another page is on screen: the Whispers tab
        // is badged.
        Outbox outbox;
        outbox.message = Message{QUuid::createUuid(), QStringLiteral("lunch at 1?"), BannerMode::three,
                                 Date::fromQDateTime(QDateTime::currentDateTimeUtc())};
        outbox.mood = QStringLiteral("\U0001F97A");
        await(partnerCloud->putOutbox(seal(outbox.toJson(), *key), partner.myId()));
        reader.write("sent\n");
        sent = true;
    });
    EXPECT_TRUE(transcript.contains(QLatin1String("every element found"))) << transcript.toStdString();

    app.send("quit");
    EXPECT_TRUE(app.finished());
}

// Keys only, no pointer: a second launch opens the notch with the keyboard on its tab bar; the
// arrows go to Emoji, Tab to a key, Return sends it; a whisper is written and sent; the settings
// open from the gear, a switch changes with Space and Escape closes them. The reader presses the
// keys (xdotool) and reads where the focus is and what changed.
TEST_F(Accessibility, KeysAloneOpenTheNotchSendAnEmojiAndAWhisperAndChangeASetting) {
    App app(profile, *cloud, display, a11y);
    ASSERT_FALSE(waitForLog(profile, QStringLiteral("ping subscription saved: fast-") + partner.myId()).isEmpty());

    QString emoji;
    const QString transcript = converse(app, QStringLiteral("keys"), [&](const QString& line, QProcess& reader) {
        if (line.startsWith(QLatin1String("sent ")))
            emoji = line.mid(5);
        if (line == QLatin1String("launch again")) {
            // Once the first launch's question is answered: another launch asks for the app.
            App second(profile, *cloud, display);
            EXPECT_TRUE(second.finished());
            EXPECT_FALSE(waitForLog(profile, QStringLiteral("shown: Velmarin was started again")).isEmpty());
            reader.write("launched\n");
        }
    });
    ASSERT_TRUE(transcript.contains(QLatin1String("every key worked"))) << transcript.toStdString();

    // What the keys sent reached the partner.
    const Outbox sent = uploaded();
    ASSERT_TRUE(sent.lastEmoji) << transcript.toStdString();
    EXPECT_EQ(sent.lastEmoji->character, emoji);
    ASSERT_TRUE(sent.message);
    EXPECT_EQ(sent.message->text, QStringLiteral("dinner at eight"));

    app.send("quit");
    EXPECT_TRUE(app.finished());
}

} // namespace
} // namespace vm::test
