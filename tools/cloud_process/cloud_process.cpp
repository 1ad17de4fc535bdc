/*
 * Runs the service as a child process and learns its port from the first line it prints. The URL
 * helpers build on that port, so they are of use only after start() has succeeded. Ending the
 * process, politely or not, discards the process object but not the data folder, so a later
 * start() works on the same data. Log text is collected only when logText() is called, directly or
 * through waitForLog().
 */
#include "cloud_process/cloud_process.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <cstdio>

namespace vm::test {

CloudProcess::CloudProcess() : CloudProcess(Options{}) {}

CloudProcess::CloudProcess(Options options) : m_options(std::move(options)) {
    if (m_options.dataFolder.isEmpty()) {
        m_temp = std::make_unique<QTemporaryDir>();
        m_dataFolder = m_temp->path();
    } else {
        m_dataFolder = m_options.dataFolder;
    }
}

CloudProcess::~CloudProcess() {
    // This runs before the members are destroyed, so the service is killed before a temporary data
    // folder is removed.
    kill();
}

bool CloudProcess::start() {
    // A previous service goes first, so this object does not run two on one data folder. Clearing
    // the port keeps a failed restart from leaving the old one in the URLs.
    kill();
    m_port = 0;
    m_process = std::make_unique<QProcess>();
    m_process->setReadChannel(QProcess::StandardOutput);
    m_log.clear();
    if (!m_options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the first '=' separates name from value: "A=b=c" sets A to "b=c".
        for (const QString& entry : m_options.environment)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        m_process->setProcessEnvironment(env);
    }
    // The service's own log goes to the test's stderr, where a failing test shows it (when
    // kept, logText() passes it on).
    if (m_options.showLog && !m_options.keepLog)
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else if (!m_options.keepLog)
        m_process->setStandardErrorFile(QProcess::nullDevice());
    QStringList args{"--listen", "127.0.0.1", "--port", "0", "--data", m_dataFolder};
    args += m_options.extraArgs;
    // A test that dies without running destructors must not leave the service behind (holding
    // the output pipe open, so a piped test run would never end).
    m_process->setChildProcessModifier([descriptors = m_options.maxDescriptors] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // This runs in the child between fork and exec, so the limit binds the service and not the
        // test. Only async-signal-safe calls belong here.
        if (descriptors > 0) {
            const rlimit limit{rlim_t(descriptors), rlim_t(descriptors)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    // The parent-death signal follows the thread that forks, so call start() from a thread that
    // lives as long as the service is needed.
    m_process->start(m_options.binary.isEmpty() ? QStringLiteral(VELMARIN_CLOUD_BINARY) : m_options.binary, args);
    if (!m_process->waitForStarted(m_options.startTimeoutMs)) {
        m_error = "velmarin-cloud did not start: " + m_process->errorString();
        return false;
    }
    // The port line gets a timeout of its own, so with the default 15000 ms these two waits can
    // together take about 30 seconds.
    const QDeadlineTimer deadline(m_options.startTimeoutMs);
    QByteArray line;
    while (!deadline.hasExpired()) {
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(int(deadline.remainingTime())))
            break;
        if (m_process->canReadLine()) {
            line = m_process->readLine().trimmed();
            break;
        }
    }
    // The port is the third word, as in "listening HOST 40123". A timeout or early exit leaves the
    // line empty, which splits into one part and fails here.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0] != "listening") {
        m_error = "velmarin-cloud did not report its port; got: " + QString::fromUtf8(line);
        kill();
        return false;
    }
    m_port = parts[2].toUShort();
    // toUShort() gives 0 for text that is no number or exceeds 65535.
    return m_port != 0;
}

void CloudProcess::kill() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

void CloudProcess::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
    // Log output not yet read goes with the process object, so call logText() before stopping if
    // the last lines matter.
    m_process.reset();
}

QString CloudProcess::logText() {
    // Without keepLog the error channel is forwarded or discarded, so nothing is read here and the
    // log stays empty.
    if (m_process) {
        const QByteArray more = m_process->readAllStandardError();
        if (!more.isEmpty() && m_options.showLog)
            std::fwrite(more.constData(), 1, size_t(more.size()), stderr);
        m_log += QString::fromUtf8(more);
    }
    return m_log;
}

// The log is checked before the process state, so text already collected counts. New log text does
// not end the wait below, which watches standard output; its 50 ms cap sets how soon that text is
// noticed.
bool CloudProcess::waitForLog(const QString& text, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!logText().contains(text)) {
        if (deadline.hasExpired() || !isRunning())
            return false;
        // Waiting on the process's output reads both of its pipes.
        m_process->waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 50)));
    }
    return true;
}

bool CloudProcess::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

qint64 CloudProcess::processId() const {
    return m_process ? m_process->processId() : 0;
}

QString CloudProcess::httpBase() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString CloudProcess::wsBase() const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_port);
}

QString CloudProcess::spoolFolder() const {
    return QDir(m_dataFolder).filePath("mail-spool");
}

} // namespace vm::test
