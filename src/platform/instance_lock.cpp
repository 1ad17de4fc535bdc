#include "platform/instance_lock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

namespace vm {

namespace {
constexpr QByteArrayView showRequest = "show\n";
constexpr QByteArrayView shownReply = "shown\n";
} // namespace

QString InstanceLock::standardPath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Velmarin/velmarin.lock");
}

InstanceLock::InstanceLock(QString path) : path_(std::move(path)) {}

bool InstanceLock::tryLock(int waitMs) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    file_ = std::make_unique<QLockFile>(path_);
    // Never stale by age: only a holder that no longer runs gives the lock up.
    file_->setStaleLockTime(0);
    return file_->tryLock(waitMs);
}

qint64 InstanceLock::holder() const {
    qint64 pid = 0;
    QString host, app;
    if (file_ && file_->getLockInfo(&pid, &host, &app))
        return pid;
    return 0;
}

QString InstanceLock::socketPath() const {
    // A socket path has room for about 100 bytes, and a profile's data folder may be deep: the
    // runtime folder (private to the user) holds it, named by a digest of the lock's path.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(path_).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/velmarin-") + QString::fromLatin1(digest.left(16)) + QStringLiteral(".sock");
}

InstanceServer::InstanceServer(const QString& socketPath, std::function<void()> show, QObject* parent)
    : QObject(parent), server_(std::make_unique<QLocalServer>()), show_(std::move(show)) {
    // Only the lock's holder gets here: a socket file left by a holder that died is ours to replace.
    QLocalServer::removeServer(socketPath);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(socketPath);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // One request per connection; anything else is dropped.
                if (socket->property("taken").toBool())
                    return;
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > maxRequest)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(maxRequest + 1);
                QPointer<QLocalSocket> alive(socket);
                if (line == showRequest.toByteArray()) {
                    if (show_)
                        show_();
                    if (alive) {
                        alive->write(shownReply.data(), shownReply.size());
                        alive->disconnectFromServer();
                    }
                    return;
                }
                if (!line.endsWith('\n') || !handler_) {
                    socket->abort();
                    return;
                }
                socket->setProperty("taken", true);
                handler_(line.chopped(1), [alive](const QByteArray& reply) {
                    if (!alive)
                        return;
                    alive->write(reply + '\n');
                    alive->disconnectFromServer();
                });
            });
        }
    });
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::isListening() const { return server_->isListening(); }

QString InstanceServer::errorText() const { return server_->errorString(); }

std::optional<QByteArray> askRunning(const QString& socketPath, const QByteArray& request, int timeoutMs) {
    // The holder listens a moment after it took the lock (once its window and menu exist): a
    // launch in between tries again until the time is up.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(50);
    }
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return std::nullopt;
    QByteArray reply;
    while (!reply.endsWith('\n') && !deadline.hasExpired() && socket.waitForReadyRead(int(deadline.remainingTime())))
        reply += socket.readAll();
    if (!reply.endsWith('\n'))
        return std::nullopt;
    return reply.chopped(1);
}

bool askToShow(const QString& socketPath, int timeoutMs) {
    return askRunning(socketPath, showRequest.first(showRequest.size() - 1).toByteArray(), timeoutMs) ==
           shownReply.first(shownReply.size() - 1).toByteArray();
}

} // namespace vm
