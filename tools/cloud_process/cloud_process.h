#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vm::test {

// Runs the real velmarin-cloud on 127.0.0.1 with a free port and its own temporary data folder,
// for tests and benchmarks that talk to the service. The process dies with this object.
class CloudProcess {
public:
    struct Options {
        QStringList extraArgs;   // e.g. {"--test-faults"}
        QString dataFolder;      // empty: a fresh temporary folder owned by this object
        int startTimeoutMs = 15000;
        bool showLog = true;     // the service's log on our stderr; false drops it
        int maxDescriptors = 0;  // > 0: the service's descriptor limit, soft and hard
        QString binary;          // empty: the service built with this tree
        bool keepLog = false;    // the service's log kept for waitForLog (and still shown)
        QStringList environment{}; // NAME=value entries added to the service's environment
    };

    CloudProcess();
    explicit CloudProcess(Options options);
    ~CloudProcess();
    CloudProcess(const CloudProcess&) = delete;
    CloudProcess& operator=(const CloudProcess&) = delete;

    // Starts the service and waits (bounded) for its "listening" line. False on failure; then
    // errorText() says why.
    bool start();
    // SIGKILL, as a crash would; the data folder stays for a restart.
    void kill();
    // Polite stop (SIGTERM), bounded wait.
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    qint64 processId() const;  // 0 when not running
    QString httpBase() const;  // http://127.0.0.1:PORT
    QString wsBase() const;    // ws://127.0.0.1:PORT
    QString dataFolder() const { return m_dataFolder; }
    QString spoolFolder() const;
    QString errorText() const { return m_error; }
    // With keepLog: waits (bounded) until the service's log since its start holds `text`.
    bool waitForLog(const QString& text, int timeoutMs = 10000);
    QString logText();

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_dataFolder;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
    QString m_log;
};

} // namespace vm::test
