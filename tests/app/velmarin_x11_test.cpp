// The real velmarin executable on a private X server with a private service: a fresh profile
// opens the onboarding window; a paired profile hangs its notch at the top centre, logs the launch
// line, answers a push with a ping sync, refuses a second launch and quits from its menu.

#include "mailbox/cloud_store.h"
#include "model/outbox.h"
#include "pairing/pairing_records.h"
#include "platform/cloud_database.h"
#include "platform/device_info.h"
#include "platform/instance_lock.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "app/local_cloud.h"
#include "store/diagnostics.h"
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
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

namespace vm::test {
namespace {

constexpr int kWaitMs = kAppWaitMs;

// Stores a pairing with a partner who has an account of its own on `cloud`; returns the partner.
std::unique_ptr<LocalStore> pairProfile(const Profile& profile) {
    auto partner = std::make_unique<LocalStore>(Settings::inMemory());
    const LocalStore mine = profile.store();
    (void)mine.privateKey(); // both keys exist before the pairing is stored
    mine.save(Pairing{mine.myId(), partner->myId(), QStringLiteral("Ben"), QStringLiteral("K7P2QX"),
                      Pairing::Role::inviter, partner->privateKey().publicKey()},
              QStringLiteral("pairing"));
    return partner;
}

// The "panel" answer of the app's test hook once it says `visibility`, or the last one.
QString panelUntil(App& app, const QString& visibility) {
    QString panel;
    (void)QTest::qWaitFor([&] {
        app.send("panel");
        panel = app.next(QStringLiteral("panel "));
        return panel.endsWith(visibility);
    }, kWaitMs);
    return panel;
}

// A loopback port nothing listens on (for a moment).
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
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
    // The app of a paired profile, once its notch is on screen.
    std::unique_ptr<App> startShown(const Profile& profile) {
        auto app = std::make_unique<App>(profile, *cloud, display);
        EXPECT_FALSE(waitForLog(profile, QStringLiteral("launched Velmarin")).isEmpty());
        EXPECT_TRUE(panelUntil(*app, QStringLiteral("visible")).endsWith(QStringLiteral("visible")));
        return app;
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
    db.token = CloudDatabase::tokenText(partner.accountToken());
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

    // A second launch on the same profile asks this one to show itself and leaves.
    App second(profile, *cloud, display);
    ASSERT_TRUE(second.finished());
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(second.process().readAllStandardOutput()).trimmed(),
              QStringLiteral("velmarin: Velmarin is already running for this profile (process %1); "
                             "it was asked to show itself").arg(app.process().processId()));
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("shown: Velmarin was started again")).isEmpty());
    EXPECT_EQ(app.process().state(), QProcess::Running);

    app.send("quit");
    ASSERT_TRUE(app.finished());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

TEST_F(X11App, StartingTheAppAgainUndoesUntilImBackWithoutATray) {
    Profile profile;
    const auto partner = pairProfile(profile);
    profile.store().setHiddenUntil(Date::distantFuture());
    App app(profile, *cloud, display);
    // Xvfb has no tray host: the log says how to show and how to quit.
    const QString noTray = waitForLog(profile, QStringLiteral("no tray: "));
    EXPECT_TRUE(noTray.contains(QStringLiteral("start it again")) &&
                noTray.contains(QStringLiteral("\"kill %1\"").arg(app.process().processId())))
        << noTray.toStdString();
    EXPECT_TRUE(panelUntil(app, QStringLiteral("hidden")).endsWith(QStringLiteral("hidden")));

    App again(profile, *cloud, display);
    ASSERT_TRUE(again.finished());
    EXPECT_EQ(again.process().exitCode(), 0);
    EXPECT_TRUE(again.process().readAllStandardOutput().contains("it was asked to show itself"));
    EXPECT_TRUE(panelUntil(app, QStringLiteral("visible")).endsWith(QStringLiteral("visible")));
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("shown again")).isEmpty());

    // Save Diagnostics: beside the log, and with no file manager here the app says where.
    app.send("save");
    const QString logs = profile.path("state") + QStringLiteral("/Velmarin/logs");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(logs + QStringLiteral("/metrics.csv")); }, kWaitMs));
    QString windows;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        app.send("windows");
        windows = app.next(QStringLiteral("windows "));
        return windows.contains(QStringLiteral("diagnosticsSaved"));
    }, kWaitMs)) << windows.toStdString();

    // And "kill", as the log says, ends it.
    app.process().terminate();
    ASSERT_TRUE(app.finished());
}

TEST_F(X11App, ARelaunchWaitsForTheInstanceThatStartedItToQuit) {
    Profile profile;
    const auto partner = pairProfile(profile);
    auto started = startShown(profile);
    App& old = *started;

    // What a language change starts: the new instance waits while the old one still runs...
    App relaunched(profile, *cloud, display, {QString::fromLatin1(InstanceLock::relaunchArgument)});
    EXPECT_TRUE(relaunched.next(QStringLiteral("velmarin: waiting for the instance that restarts Velmarin to quit"))
                    .endsWith(QStringLiteral("(process %1)").arg(old.process().processId())));
    // ...which quits a moment later; the new one takes over.
    old.send("quit");
    ASSERT_TRUE(old.finished());
    EXPECT_EQ(old.process().exitCode(), 0);
    EXPECT_TRUE(panelUntil(relaunched, QStringLiteral("visible")).endsWith(QStringLiteral("visible")));
    ASSERT_EQ(relaunched.process().state(), QProcess::Running)
        << "exit code " << relaunched.process().exitCode() << "\n"
        << relaunched.process().readAllStandardOutput().toStdString()
        << relaunched.process().readAllStandardError().toStdString();
    relaunched.send("quit");
    ASSERT_TRUE(relaunched.finished());
    EXPECT_EQ(relaunched.process().exitCode(), 0);
}

// The number of lines of the profile's log that contain `text`.
int logCount(const Profile& profile, const QString& text) {
    QFile file(profile.logFile());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(file.readAll()).count(text));
}

// Hovers the pill, opens the settings, scrolls to their end and chooses Français, as a person does.
void chooseFrancais(App& app, const Profile& profile) {
    const auto xdotool = [&](const QStringList& args) { app.run(QStringLiteral("xdotool"), args); };
    const auto click = [&](int x, int y) {
        xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
        QTest::qWait(60);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    const int left = (1920 - 688) / 2;
    xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("12")});
    ASSERT_FALSE(waitForLog(profile, QStringLiteral("[perf] notch open")).isEmpty());
    click(left + 620, 16);
    QTest::qWait(800);
    xdotool({QStringLiteral("mousemove"), QString::number(left + 344), QStringLiteral("160")});
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("5")});
    QTest::qWait(800);
    click(left + 506, 156);
    ASSERT_FALSE(waitForLog(profile, QStringLiteral("settings: language fr, restarting")).isEmpty());
}

TEST_F(X11App, ChoosingFrancaisInTheSettingsStartsTheAppAgainInPlaceOfItself) {
    Profile profile;
    const auto partner = pairProfile(profile);
    auto started = startShown(profile);
    App& app = *started;
    chooseFrancais(app, profile);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(waitForLog(profile, QStringLiteral("settings: the new instance runs (process ")).isEmpty());

    // The old instance quits once the new one runs; the new one waited for the lock and runs on.
    ASSERT_TRUE(app.finished());
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logCount(profile, QStringLiteral("launched Velmarin")) == 2; }, kWaitMs))
        << app.process().readAllStandardError().toStdString() << app.process().readAllStandardOutput().toStdString();
    InstanceLock lock(profile.path("data") + QStringLiteral("/Velmarin/velmarin.lock"));
    ASSERT_FALSE(lock.tryLock());
    const qint64 relaunched = lock.holder();
    ASSERT_GT(relaunched, 0);
    EXPECT_NE(relaunched, app.process().processId());
    ::kill(pid_t(relaunched), SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lock.tryLock(); }, kWaitMs));
}

// A new instance that can't start (here: no display to connect to) leaves the running one as it
// was, and the log says so.
TEST_F(X11App, ARelaunchThatFailsLeavesTheRunningInstance) {
    Profile profile;
    const auto partner = pairProfile(profile);
    auto started = startShown(profile);
    App& app = *started;
    app.send("env DISPLAY :97");
    chooseFrancais(app, profile);
    if (HasFatalFailure())
        return;
    const QString failed = waitForLog(profile, QStringLiteral("settings: restart FAILED: the new instance (process "));
    EXPECT_TRUE(failed.contains(QStringLiteral("it ended before it ran"))) << failed.toStdString();
    EXPECT_EQ(app.process().state(), QProcess::Running);
    EXPECT_TRUE(panelUntil(app, QStringLiteral("visible")).endsWith(QStringLiteral("visible")));
    EXPECT_EQ(logCount(profile, QStringLiteral("launched Velmarin")), 1);
    app.send("quit");
    ASSERT_TRUE(app.finished());
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Without a tray, the menu's actions come from the command line: each launch with an option
// reaches the running instance, prints its answer and exits.
TEST_F(X11App, TheMenusActionsFromTheCommandLine) {
    Profile profile;
    const auto partner = pairProfile(profile);
    // Nothing running: nothing to act on, and nothing is started.
    const auto launch = [&](const QStringList& args) {
        auto cli = std::make_unique<App>(profile, *cloud, display, args);
        EXPECT_TRUE(cli->finished()) << args.join(' ').toStdString();
        return cli;
    };
    {
        auto cli = launch({QStringLiteral("--show")});
        EXPECT_EQ(cli->process().exitCode(), 1);
        EXPECT_TRUE(cli->process().readAllStandardError().contains("Velmarin is not running for this profile"));
    }
    {
        auto help = launch({QStringLiteral("--help")});
        EXPECT_EQ(help->process().exitCode(), 0);
        const QByteArray text = help->process().readAllStandardOutput();
        for (const char* option : {"--show", "--hide 1h|tomorrow|back", "--save-diagnostics", "--quit"})
            EXPECT_TRUE(text.contains(option)) << option;
    }
    auto started = startShown(profile);
    App& app = *started;
    EXPECT_TRUE(waitForLog(profile, QStringLiteral("no tray: "))
                    .contains(QStringLiteral("\"velmarin --hide 1h|tomorrow|back\"")));

    struct Step {
        QStringList args;
        int code;
        QByteArray printed; // on standard output, or on standard error when the code is not 0
        QString panel;      // the notch afterwards; empty: not looked at
    } steps[] = {
        {{"--hide", "1h"}, 0, "velmarin: hidden\n", "hidden"},
        {{"--show"}, 0, "velmarin: shown\n", "visible"},
        {{"--hide=back"}, 0, "velmarin: hidden\n", "hidden"},
        {{"--show"}, 0, "velmarin: shown\n", "visible"},
        {{"--hide", "later"}, 2, "velmarin: --hide takes 1h, tomorrow or back (see velmarin --help)\n", "visible"},
        {{"--shwo"}, 2, "velmarin: unknown option --shwo (see velmarin --help)\n", ""},
        {{"--save-diagnostics"}, 0,
         "velmarin: saved in " + (profile.path("state") + QStringLiteral("/Velmarin/logs")).toUtf8() + "\n", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args.join(' ').toStdString());
        auto cli = launch(step.args);
        EXPECT_EQ(cli->process().exitCode(), step.code);
        EXPECT_EQ(step.code == 0 ? cli->process().readAllStandardOutput() : cli->process().readAllStandardError(),
                  step.printed);
        if (!step.panel.isEmpty()) {
            EXPECT_TRUE(panelUntil(app, step.panel).endsWith(step.panel));
        }
    }
    EXPECT_TRUE(QFile::exists(profile.path("state") + QStringLiteral("/Velmarin/logs/metrics.csv")));

    // Quit returns once the app has let go of the profile.
    auto quit = launch({QStringLiteral("--quit")});
    EXPECT_EQ(quit->process().exitCode(), 0);
    EXPECT_EQ(quit->process().readAllStandardOutput(), "velmarin: quitting\n");
    ASSERT_TRUE(app.finished(5000));
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("command: quit")).isEmpty());
    EXPECT_EQ(profile.store().hiddenUntil(), std::nullopt); // shown again, and so stored
}

// A loopback address where nothing answers, and a data folder for the service an app starts there.
struct NothingAnswers {
    NothingAnswers() { extra.insert(QStringLiteral("VELMARIN_CLOUD_DATA"), data.path()); }
    const quint16 port = freePort();
    const QString http = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString ws = QStringLiteral("ws://127.0.0.1:%1").arg(port);
    QTemporaryDir data;
    QProcessEnvironment extra;
};

// Two apps starting at the same moment with nothing answering: one service is started, and the
// other app says it uses that one.
TEST_F(X11App, TwoAppsStartingAtOnceStartOneServiceBetweenThem) {
    NothingAnswers nothing;
    const auto& [port, http, ws, data, extra] = nothing;
    Profile first, second;
    App a(first, http, ws, display, extra);
    App b(second, http, ws, display, extra);
    const QString lines[] = {waitForLog(first, QStringLiteral("cloud: ")), waitForLog(second, QStringLiteral("cloud: "))};
    qint64 service = 0;
    int started = 0, using_ = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("so Velmarin started velmarin-cloud there \\(process (\\d+),")).match(line);
        if (m.hasMatch()) {
            ++started;
            service = m.captured(1).toLongLong();
        }
        using_ += line.endsWith(QStringLiteral("; Velmarin uses that one"));
    }
    const auto stopService = qScopeGuard([service] {
        if (service > 0)
            ::kill(pid_t(service), SIGTERM);
    });
    EXPECT_EQ(started, 1) << lines[0].toStdString() << "\n" << lines[1].toStdString();
    EXPECT_EQ(using_, 1) << lines[0].toStdString() << "\n" << lines[1].toStdString();
    EXPECT_TRUE(LocalCloud::answers(QStringLiteral("127.0.0.1"), port));
    for (App* app : {&a, &b}) {
        app->send("quit");
        EXPECT_TRUE(app->finished());
    }
}

TEST_F(X11App, WithNothingAnsweringTheAppStartsTheServiceAndLeavesItRunning) {
    NothingAnswers nothing;
    const auto& [port, http, ws, data, extra] = nothing;

    Profile profile;
    {
        // Turned off, nothing is started.
        QProcessEnvironment off = extra;
        off.insert(QString::fromLatin1(LocalCloud::offVariable), QStringLiteral("off"));
        App app(profile, http, ws, display, off);
        ASSERT_FALSE(waitForLog(profile, QStringLiteral("launched Velmarin")).isEmpty());
        app.send("quit");
        ASSERT_TRUE(app.finished());
        EXPECT_FALSE(LocalCloud::answers(QStringLiteral("127.0.0.1"), port));
        QFile log(profile.logFile());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_FALSE(log.readAll().contains("cloud: "));
    }
    qint64 service = 0;
    {
        App app(profile, http, ws, display, extra);
        const QString started = waitForLog(profile, QStringLiteral("cloud: nothing answered at 127.0.0.1:%1").arg(port));
        ASSERT_FALSE(started.isEmpty());
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(process (\\d+), data in ([^,]+),")).match(started);
        ASSERT_TRUE(m.hasMatch()) << started.toStdString();
        service = m.captured(1).toLongLong();
        EXPECT_EQ(m.captured(2), data.path());
        EXPECT_TRUE(started.endsWith(QStringLiteral("it keeps running after Velmarin quits"))) << started.toStdString();
        // The onboarding reaches it: a fresh profile's account is accepted.
        EXPECT_FALSE(waitForLog(profile, QStringLiteral("launched Velmarin")).isEmpty());
        app.send("quit");
        ASSERT_TRUE(app.finished());
    }
    ASSERT_GT(service, 0);
    const auto stopService = qScopeGuard([service] { ::kill(pid_t(service), SIGTERM); });
    EXPECT_TRUE(LocalCloud::answers(QStringLiteral("127.0.0.1"), port));
    // Its log is in its data folder, and names the code of an invite mail it spools.
    QNetworkAccessManager net;
    net.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(http + QStringLiteral("/v1/invite")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + QByteArray(64, 'b'));
    std::unique_ptr<QNetworkReply> reply(net.post(
        request, QJsonDocument(QJsonObject{{"to", "ben@example.org"}, {"name", "Ana"}, {"code", "K7MPQ2"},
                                           {"lang", "en"}, {"beta", false}})
                     .toJson()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, kWaitMs));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().toStdString();
    QFile serviceLog(QDir(data.path()).filePath(QString::fromLatin1(LocalCloud::logFileName)));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        serviceLog.close();
        return serviceLog.open(QIODevice::ReadOnly) &&
               serviceLog.readAll().contains("velmarin-cloud: invite mail spooled as " +
                                             QDir(data.path()).filePath(QStringLiteral("mail-spool/")).toUtf8());
    }, kWaitMs));
    serviceLog.seek(0);
    EXPECT_TRUE(serviceLog.readAll().contains("(invite code K7MPQ2)"));

    // The next launch, of another profile too, finds it answering and starts none.
    Profile second;
    App next(second, http, ws, display, extra);
    ASSERT_FALSE(waitForLog(second, QStringLiteral("launched Velmarin")).isEmpty());
    QFile log(second.logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("cloud: "));
    next.send("quit");
    ASSERT_TRUE(next.finished());
}


// A profile an earlier or later version left: log files of the old names are renamed once, and a
// settings file of another shape is kept aside, said in the log and never overwritten unread.
TEST_F(X11App, AProfileOfAnotherVersionLosesNothing) {
    Profile profile;
    const QString logs = profile.path("state") + QStringLiteral("/Velmarin/logs");
    const QString settings = profile.path("config") + QStringLiteral("/Velmarin/settings.json");
    ASSERT_TRUE(QDir().mkpath(logs) && QDir().mkpath(QFileInfo(settings).absolutePath()));
    const QByteArray later = R"({"format":2,"entries":{"pairing":{"data":"eyJteUlkIjoiQSJ9"}}})";
    for (const auto& [path, bytes] : {std::pair{logs + "/this-mac.log", QByteArray("older log\n")},
                                      std::pair{logs + "/this-mac.previous.log", QByteArray("oldest log\n")},
                                      std::pair{settings, later}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    App app(profile, *cloud, display);
    const QString kept = waitForLog(profile, QStringLiteral("settings: kept a copy of the unreadable file at "));
    EXPECT_TRUE(kept.endsWith(settings + ".unreadable")) << kept.toStdString();
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("has no \"values\" object")).isEmpty());
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("launched Velmarin")).isEmpty());
    app.send("quit");
    ASSERT_TRUE(app.finished());

    QFile copy(settings + ".unreadable");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), later);
    EXPECT_EQ(QDir(logs).entryList({QStringLiteral("this-mac*")}, QDir::Files), QStringList());
    QFile log(profile.logFile()), previous(logs + "/velmarin.previous.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly) && previous.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith("older log\n"));
    EXPECT_EQ(previous.readAll(), "oldest log\n");
}

// The named top-level windows the app shows (its "windows" hook).
QStringList windowsShown(App& app) {
    app.send("windows");
    return app.next(QStringLiteral("windows ")).mid(8).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Escape on the notification question is "not now", not "no": logged as a dismissal, and a
// launch within the day asks nothing.
TEST_F(X11App, ADismissedNotificationQuestionIsNotAskedAgainAtTheNextLaunch) {
    Profile profile;
    const auto partner = pairProfile(profile);
    {
        auto app = startShown(profile);
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowsShown(*app).contains(QStringLiteral("question")); }, kWaitMs));
        // The question is the one window of the app 360 wide.
        QString question;
        const QStringList ids = app->run(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                          QString::number(app->process().processId())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            if (app->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id})
                    .contains(QStringLiteral("Geometry: 360x")))
                question = id;
        }
        ASSERT_FALSE(question.isEmpty());
        app->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
        app->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_FALSE(waitForLog(profile, QStringLiteral("notifications: asked, dismissed")).isEmpty());
        EXPECT_FALSE(windowsShown(*app).contains(QStringLiteral("question")));
        app->send("quit");
        ASSERT_TRUE(app->finished());
    }
    auto again = startShown(profile);
    EXPECT_FALSE(waitForLog(profile, QStringLiteral("notifications: dismissed when last asked")).isEmpty());
    EXPECT_FALSE(windowsShown(*again).contains(QStringLiteral("question")));
    EXPECT_EQ(logCount(profile, QStringLiteral("notifications: asked")), 1);
    again->send("quit");
    ASSERT_TRUE(again->finished());
}

// A logout sends SIGTERM: the app ends as "Quit Velmarin" does, and a change made just before is
// on disk, every time (the settings are written off the main thread a moment after a change).
TEST_F(X11App, AChangeFollowedAtOnceBySigtermIsOnDisk) {
    constexpr int rounds = 100;
    constexpr int together = 10;
    QProcessEnvironment host; // the app starts and waits, nothing more: many launches stay quick
    host.insert(QString::fromLatin1(Diagnostics::testHostVariable), QStringLiteral("1"));
    int kept = 0;
    for (int round = 0; round < rounds; round += together) {
        std::vector<std::unique_ptr<Profile>> profiles;
        std::vector<std::unique_ptr<App>> apps;
        for (int i = 0; i < together; ++i) {
            profiles.push_back(std::make_unique<Profile>());
            apps.push_back(std::make_unique<App>(*profiles.back(), *cloud, display, host));
        }
        for (int i = 0; i < together; ++i) {
            apps[i]->send(QByteArray("set probe value-") + QByteArray::number(round + i));
            ASSERT_EQ(apps[i]->next(QStringLiteral("set ")), QStringLiteral("set probe"));
            ::kill(pid_t(apps[i]->process().processId()), SIGTERM);
        }
        for (int i = 0; i < together; ++i) {
            ASSERT_TRUE(apps[i]->finished());
            EXPECT_EQ(apps[i]->process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(apps[i]->process().exitCode(), 0);
            QFile file(profiles[i]->path("config") + QStringLiteral("/Velmarin/settings.json"));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject probe =
                QJsonDocument::fromJson(file.readAll()).object().value("values").toObject().value("probe").toObject();
            kept += probe.value("string").toString() == QStringLiteral("value-%1").arg(round + i);
        }
    }
    EXPECT_EQ(kept, rounds);
}

} // namespace
} // namespace vm::test
