/*
 * Makes sure something answers at a cloud address on this machine, starting velmarin-cloud when
 * nothing does. ensure probes the port, takes a lock file for that address, probes again, and only
 * then launches the service detached and polls until it accepts connections. The Result carries
 * the outcome, the process id and a line telling what happened. The second probe must come after
 * the lock, or two launches could each start a service.
 */
#include "app/local_cloud.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLockFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace vm {

namespace {

// Gives the numeric address used alike for probing, the lock's name and --listen; "localhost" is
// fixed to IPv4 so that these agree.
QString listenAddress(const QUrl& cloud) {
    const QString host = cloud.host();
    if (host == u"localhost")
        return QStringLiteral("127.0.0.1");
    return QHostAddress(host).toString();
}

} // namespace

bool LocalCloud::isLocal(const QUrl& cloud) {
    // port() is -1 when the URL names none, so localhost without a port is refused, while
    // localhost with port 8080 over http is accepted.
    if (cloud.scheme() != u"http" || cloud.port() <= 0)
        return false;
    // A host name other than localhost is not looked up: it parses to a null address, which is not
    // loopback.
    return cloud.host() == u"localhost" || QHostAddress(cloud.host()).isLoopback();
}

bool LocalCloud::answers(const QString& host, quint16 port, int timeoutMs) {
    QTcpSocket socket;
    // An application-wide proxy would otherwise be asked to reach the loopback address.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(host, port);
    const bool connected = socket.waitForConnected(timeoutMs);
    socket.abort();
    return connected;
}

QString LocalCloud::serviceBinary(const QString& appFolder) {
    const QDir app(appFolder);
    // Installed side by side, or the build tree (src/app/velmarin and server/velmarin-cloud).
    for (const QString& candidate : {app.filePath(QStringLiteral("velmarin-cloud")),
                                     app.filePath(QStringLiteral("../../server/velmarin-cloud"))}) {
        const QFileInfo info(candidate);
        // The first match wins and is returned with links and ".." resolved; an empty result means
        // neither place has an executable.
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

QString LocalCloud::defaultDataFolder() {
    const QString data = qEnvironmentVariable("VELMARIN_CLOUD_DATA");
    if (!data.isEmpty())
        return data;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velmarin-cloud");
}

LocalCloud::Result LocalCloud::ensure(const QUrl& cloud, Options options) {
    Result result;
    // Off where the address is something else's: an SSH tunnel opened later, or a test that
    // wants nothing to answer.
    if (!isLocal(cloud) || qEnvironmentVariable(offVariable) == u"off")
        return result;
    const QString host = listenAddress(cloud);
    const quint16 port = quint16(cloud.port());
    const QString where = host + QLatin1Char(':') + QString::number(port);
    if (answers(host, port)) {
        result.outcome = Outcome::answering;
        return result;
    }
    // Two apps starting at once would each start one, and only one can listen: the second waits
    // for the first's start, finds it answering and uses it.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // Named by host and port, so launches for different addresses do not wait for one another.
    // Once taken, the lock is held until ensure returns.
    QLockFile starting(QDir(runtime).filePath(QStringLiteral("velmarin-cloud-%1-%2.starting").arg(host).arg(port)));
    // Waits 2 s longer than a start may take, so that a holder with the same options has normally
    // finished: 5000 ms gives 7000.
    starting.tryLock(options.startWaitMs + 2000);
    if (answers(host, port)) {
        result.outcome = Outcome::answering;
        result.line = QStringLiteral("cloud: another launch started velmarin-cloud at %1 a moment ago; Velmarin uses "
                                     "that one").arg(where);
        return result;
    }
    if (options.appFolder.isEmpty())
        options.appFolder = QCoreApplication::applicationDirPath();
    if (options.dataFolder.isEmpty())
        options.dataFolder = defaultDataFolder();

    // Set ahead of the steps below: a missing binary, a failed start and an expired deadline all
    // return it unchanged.
    result.outcome = Outcome::failed;
    const QString binary = serviceBinary(options.appFolder);
    if (binary.isEmpty()) {
        result.line = QStringLiteral("cloud: nothing answers at %1 and velmarin-cloud is not beside the app (%2)")
                          .arg(where, options.appFolder);
        return result;
    }
    // The folder has to exist first, as the log is opened in it and the service runs in it.
    QDir().mkpath(options.dataFolder);
    const QString log = QDir(options.dataFolder).filePath(QString::fromLatin1(logFileName));
    QProcess service;
    service.setProgram(binary);
    service.setArguments({QStringLiteral("--listen"), host, QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("--data"), options.dataFolder});
    service.setStandardInputFile(QProcess::nullDevice());
    service.setStandardOutputFile(log, QIODevice::Append);
    service.setStandardErrorFile(log, QIODevice::Append);
    service.setWorkingDirectory(options.dataFolder);
    // Detached, so the service outlives this app; processId is filled in for the check below.
    if (!service.startDetached(&result.processId)) {
        result.line = QStringLiteral("cloud: nothing answers at %1 and %2 could not be started: %3")
                          .arg(where, binary, service.errorString());
        return result;
    }
    // Another app may have started one at the same moment; whichever listens serves both.
    const QDeadlineTimer deadline(options.startWaitMs);
    // The deadline is tested only between rounds, so the wait can run past it by one probe and its
    // pause.
    while (!deadline.hasExpired()) {
        if (answers(host, port, 200)) {
            // Something else that began listening meanwhile (a service started by hand) leaves
            // ours unable to: it ends a moment later.
            QThread::msleep(300);
            if (::kill(pid_t(result.processId), 0) != 0 && errno == ESRCH) {
                result.outcome = Outcome::answering;
                result.line = QStringLiteral("cloud: velmarin-cloud started here (process %1) ended, as another one "
                                             "began answering at %2 at the same moment; Velmarin uses that one")
                                  .arg(result.processId)
                                  .arg(where);
                return result;
            }
            result.outcome = Outcome::started;
            result.line = QStringLiteral("cloud: nothing answered at %1, so Velmarin started velmarin-cloud there "
                                         "(process %2, data in %3, its log %4); it keeps running after Velmarin quits")
                              .arg(where)
                              .arg(result.processId)
                              .arg(options.dataFolder, log);
            return result;
        }
        QThread::msleep(50);
    }
    // The process is left running, as it may only be slow to listen; the outcome stays failed.
    result.line = QStringLiteral("cloud: started velmarin-cloud (process %1) but nothing answers at %2 yet; see %3")
                      .arg(result.processId)
                      .arg(where, log);
    return result;
}

} // namespace vm
