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

constexpr int kWaitMs = 30000;

// One profile: its own config, data and state folders.
struct Profile {
    Profile() {
        for (const char* sub : {"config", "data", "state"})
            QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    }
    QString path(const char* sub) const { return dir.filePath(QString::fromLatin1(sub)); }
    QString logFile() const { return path("state") + QStringLiteral("/Velmarin/logs/velmarin.log"); }
    // The store the app will read, opened the way the app opens it.
    LocalStore store() const {
        return LocalStore(Settings::openFile(path("config") + QStringLiteral("/Velmarin/settings.json")),
                          std::make_shared<FileKeychain>(path("data") + QStringLiteral("/Velmarin/keys")),
                          QString::fromLatin1(LocalStore::appKeychainService));
    }
    QTemporaryDir dir;
};

class App {
public:
    App(const Profile& profile, const CloudProcess& cloud, const QString& display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XCTestConfigurationFilePath"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), profile.path("data"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), profile.path("state"));
        env.insert(QStringLiteral("VELMARIN_CLOUD_URL"), cloud.httpBase());
        env.insert(QStringLiteral("VELMARIN_LIVE_URL"), cloud.wsBase());
        env.insert(QStringLiteral("VELMARIN_KEYS"), QStringLiteral("file"));
        env.insert(QStringLiteral("VELMARIN_TEST_HOOKS"), QStringLiteral("1"));
        env_ = env;
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(VELMARIN_APP_BINARY), {});
    }
    ~App() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    void send(const QByteArray& line) { process_.write(line + "\n"); }
    // The next line on standard output starting with prefix.
    QString next(const QString& prefix) {
        const QDeadlineTimer deadline(kWaitMs);
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return {};
            process_.waitForReadyRead(100);
        }
    }
    bool finished(int ms = kWaitMs) { return process_.waitForFinished(ms); }
    QProcess& process() { return process_; }
    // An X client on the app's display.
    QString run(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(program, args);
        if (!p.waitForFinished(20000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    QProcessEnvironment env_;
    QProcess process_;
};

// Waits (bounded) until the profile's log holds a line containing `text`; returns that line.
QString waitForLog(const Profile& profile, const QString& text) {
    QString found;
    (void)QTest::qWaitFor([&] {
        QFile file(profile.logFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.contains(text)) {
                found = line;
                return true;
            }
        }
        return false;
    }, kWaitMs);
    return found;
}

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
    }, kWaitMs);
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
