/*
 * Starts the application binary as a child process on a profile's own folders and watches it from
 * outside, through its standard output and its log file. The two shorter constructors hand over to
 * the one that builds the environment and starts the process. That environment is kept, so helper
 * programs started later see the same display and folders. Waits are bounded, and a timeout comes
 * back as an empty string instead of an error.
 */
#include "app/support/real_app.h"

#include "platform/keychain.h"
#include "support/local_hour.h"
#include "platform/settings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

namespace vm::test {

Profile::Profile() {
    for (const char* sub : {"config", "data", "state"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
}

// These paths must agree with the XDG folders the App constructor sets. The file keychain matches
// its VELMARIN_KEYS=file; otherwise a test would prepare a store the app never opens.
LocalStore Profile::store() const {
    return LocalStore(Settings::openFile(path("config") + QStringLiteral("/Velmarin/settings.json")),
                      std::make_shared<FileKeychain>(path("data") + QStringLiteral("/Velmarin/keys")),
                      QString::fromLatin1(LocalStore::appKeychainService));
}

App::App(const Profile& profile, const CloudProcess& cloud, const QString& display, const QProcessEnvironment& extra,
         const QStringList& args)
    : App(profile, cloud.httpBase(), cloud.wsBase(), display, extra, args) {}

App::App(const Profile& profile, const CloudProcess& cloud, const QString& display, const QStringList& args)
    : App(profile, cloud.httpBase(), cloud.wsBase(), display, {}, args) {}

App::App(const Profile& profile, const QString& httpBase, const QString& wsBase, const QString& display,
         const QProcessEnvironment& extra, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XCTestConfigurationFilePath"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.path("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile.path("data"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), profile.path("state"));
    env.insert(QStringLiteral("VELMARIN_CLOUD_URL"), httpBase);
    env.insert(QStringLiteral("VELMARIN_LIVE_URL"), wsBase);
    env.insert(QStringLiteral("VELMARIN_KEYS"), QStringLiteral("file"));
    env.insert(QStringLiteral("VELMARIN_TEST_HOOKS"), QStringLiteral("1"));
    // Mid-day local time, so what the app shows (the pet awake, no midnight passing) does not
    // depend on the hour the test runs at; `extra` may name another zone.
    env.insert(QStringLiteral("TZ"), middayTz());
    // Inserted last, so a value in `extra` replaces one set above.
    env.insert(extra);
    env_ = env;
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral(VELMARIN_APP_BINARY), args);
}

App::~App() {
    // This kills without a normal quit, so a test that checks the exit code has to call finished()
    // first.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Lines that don't match are read and dropped, so answers must be asked for in the order they are
// printed. Empty on timeout or once the process has ended.
QString App::next(const QString& prefix) {
    const QDeadlineTimer deadline(kAppWaitMs);
    for (;;) {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        // Checked only after the buffered lines are drained, so output left by an app that has
        // already exited is still found.
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return {};
        process_.waitForReadyRead(100);
    }
}

QString App::run(const QString& program, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(program, args);
    // Empty also when the program can't be started; its exit code and standard error are not
    // looked at.
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString waitForLog(const Profile& profile, const QString& text) {
    QString found;
    (void)QTest::qWaitFor([&] {
        // The file is opened and read from the start on each poll. A log not yet created just
        // means another try, and a line written before the call counts too, so the first match may
        // be an old one.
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
    }, kAppWaitMs);
    return found;
}

} // namespace vm::test
