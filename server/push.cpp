/*
 * Keeps the authenticated sockets of each account and sends them the frames pushed to it. adopt
 * takes a socket in and finds its account from the header or, without one, from a text frame;
 * authenticate then lists it in m_channels and tells it that it is ready, while reject sends an
 * error and closes it. The vmAccount property marks a socket as authenticated.
 */
#include "push.h"

#include "auth.h"

#include <QJsonDocument>
#include <QTimer>

namespace vm::cloud {

namespace {
constexpr int kAuthTimeoutMs = 10000;
constexpr qint64 kMaxFrameBytes = 4096;

QString text(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace

PushHub::PushHub(std::function<void(const QString&)> registerAccount, QObject* parent)
    : QObject(parent), m_register(std::move(registerAccount)) {}

void PushHub::adopt(QWebSocket* socket, const QByteArray& authHeader) {
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // With a header the outcome is decided at once, so neither the timer nor the text handler is
    // set up.
    if (!authHeader.isEmpty()) {
        authenticate(socket, accountForHeader(authHeader));
        return;
    }
    // Without the header the first text frame must authenticate the channel.
    QTimer::singleShot(kAuthTimeoutMs, socket, [this, socket] {
        // The socket is the timer's context, so the callback does not run once the socket is
        // deleted.
        if (!socket->property("vmAccount").isValid())
            reject(socket);
    });
    connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString& message) {
        if (socket->property("vmAccount").isValid())
            return;
        // Text that is not a JSON object gives an empty object here, so it is rejected for its
        // type.
        const QJsonObject o = QJsonDocument::fromJson(message.toUtf8()).object();
        if (o.value("type").toString() != "auth") {
            reject(socket);
            return;
        }
        authenticate(socket, accountForToken(o.value("token").toString().toLatin1()));
    });
}

void PushHub::authenticate(QWebSocket* socket, const std::optional<QString>& account) {
    if (!account) {
        reject(socket);
        return;
    }
    socket->setProperty("vmAccount", *account);
    if (m_register)
        m_register(*account);
    m_channels.insert(*account, socket);
    const QString key = *account;
    // Removes this socket only; the account's other channels stay listed. The key is a copy
    // because `account` is a reference that ends with the call.
    connect(socket, &QWebSocket::disconnected, this, [this, key, socket] { m_channels.remove(key, socket); });
    socket->sendTextMessage(text({{"type", "ready"}}));
}

void PushHub::reject(QWebSocket* socket) {
    socket->sendTextMessage(text({{"type", "error"},
                                  {"error", QJsonObject{{"code", 9}, {"reason", "not authenticated"}}}}));
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "not authenticated");
}

void PushHub::push(const QString& account, const QJsonObject& frame) {
    const QString message = text(frame);
    // Entries of one key are adjacent in a QMultiHash, so the walk stops at the first other key.
    for (auto it = m_channels.constFind(account); it != m_channels.cend() && it.key() == account; ++it)
        if (*it)
            (*it)->sendTextMessage(message);
}

int PushHub::openChannels(const QString& account) const {
    return int(m_channels.count(account));
}

} // namespace vm::cloud
