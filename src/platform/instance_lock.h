#pragma once

// One running app per profile: a lock file in the data folder, held for the life of the process.
// A lock left behind by a process that died is taken over. The holder also listens on a local
// socket of the profile, so that a second launch can ask it to show itself instead of starting
// twice (Linux apps come forward when started again).

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace vm {

class InstanceLock {
public:
    // The argument a language change's relaunch passes: that launch waits for the lock (the
    // instance that started it quits a moment later) instead of asking it to show itself.
    static constexpr const char* relaunchArgument = "--relaunch";
    // How long a relaunched instance waits for the lock.
    static constexpr int relaunchWaitMs = 10000;

    // $XDG_DATA_HOME/Velmarin/velmarin.lock
    static QString standardPath();

    explicit InstanceLock(QString path);
    // True when this process now holds the lock; false while another process still holds it
    // after waitMs milliseconds.
    bool tryLock(int waitMs = 0);
    // The process id of the holder, 0 when unknown.
    qint64 holder() const;
    const QString& path() const { return path_; }

    // The local socket of this lock's profile: in the runtime folder, named by the lock's path.
    QString socketPath() const;

private:
    QString path_;
    std::unique_ptr<QLockFile> file_;
};

// The holder's end: answers each "show" with a call of `show` and "shown"; any other one-line
// request goes to the request handler, whose answer (one line, no newline) is sent back whenever
// it comes. Without a handler, other requests are dropped.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& request, Answer answer)>;

    // The longest request line taken.
    static constexpr int maxRequest = 64;

    InstanceServer(const QString& socketPath, std::function<void()> show, QObject* parent = nullptr);
    ~InstanceServer() override;
    bool isListening() const;
    QString errorText() const;
    void setHandler(Handler handler) { handler_ = std::move(handler); }

private:
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> show_;
    Handler handler_;
};

// Sends one request line (without its newline) to the holder at socketPath and returns its
// one-line answer (without the newline); none when nobody answered within timeoutMs. Blocks.
std::optional<QByteArray> askRunning(const QString& socketPath, const QByteArray& request, int timeoutMs);

// The second launch's end: true when the holder at socketPath answered, within timeoutMs, that
// it showed itself. Blocks (a launch asks before its event loop runs).
bool askToShow(const QString& socketPath, int timeoutMs = 3000);

} // namespace vm
