/*
 * Keeps one authenticated websocket open and turns its text frames into Qt signals. start() calls
 * open(), which connects a new socket; onText() handles what arrives, and a ready frame starts the
 * pings. A socket error, a disconnect or a missing pong ends in onLost(), which drops the socket
 * and, while running_ holds, schedules the next open(). In the timer ids 0 means that no timer is
 * pending.
 */
#include "platform/cloud_push.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>

namespace vm {

CloudPushChannel::CloudPushChannel(QUrl baseUrl, QString token, Clock& clock, QObject* parent)
    : CloudPushChannel([base = std::move(baseUrl)] { return base; }, std::move(token), clock, parent) {}

CloudPushChannel::CloudPushChannel(std::function<QUrl()> baseUrl, QString token, Clock& clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), token_(std::move(token)), clock_(clock) {}

// A scheme other than https becomes ws. Trailing slashes go first, so a base path of "/api//"
// gives "/api/v1/push"; a query on the base is dropped.
QUrl CloudPushChannel::pushUrl(QUrl url) {
    url.setScheme(url.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/push"));
    url.setQuery(QString());
    return url;
}

CloudPushChannel::~CloudPushChannel() { stop(); }

void CloudPushChannel::start() {
    if (running_)
        return;
    running_ = true;
    failureDelay_ = 0;
    open();
}

void CloudPushChannel::stop() {
    running_ = false;
    cancelTimers();
    pendingDelay_ = 0;
    if (socket_) {
        QWebSocket* socket = std::exchange(socket_, nullptr);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    setReady(false);
}

void CloudPushChannel::cancelTimers() {
    clock_.cancel(std::exchange(retryTimer_, 0));
    clock_.cancel(std::exchange(pingTimer_, 0));
    clock_.cancel(std::exchange(pongTimer_, 0));
}

void CloudPushChannel::open() {
    pendingDelay_ = 0;
    wasReady_ = false;
    socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    const QUrl url = pushUrl(baseUrl_());
    const QString host = url.host();
    // The name localhost does not parse as an address, so it is compared separately from numeric
    // loopback addresses. A proxy on another machine would look for the service on itself.
    if (host == u"localhost" || QHostAddress(host).isLoopback())
        socket_->setProxy(QNetworkProxy::NoProxy);
    QWebSocket* socket = socket_;
    connect(socket, &QWebSocket::textMessageReceived, this, &CloudPushChannel::onText);
    // The captured pointer ties the handler to its own socket: an error and a disconnect of the
    // same connection count as one loss, since the first clears socket_.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == socket_)
            onLost();
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket == socket_)
            onLost();
    });
    connect(socket, &QWebSocket::pong, this, [this] { clock_.cancel(std::exchange(pongTimer_, 0)); });

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token_.toUtf8());
    socket->open(request);
}

// Text that is not a JSON object parses to an empty one and so yields Kind::other, as does a push
// whose subscriptionId is not a string.
CloudPushChannel::Frame CloudPushChannel::parseFrame(const QString& text) {
    const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = json[u"type"].toString();
    Frame frame;
    if (type == u"ready") {
        frame.kind = Frame::Kind::ready;
    } else if (type == u"push" && json[u"subscriptionId"].isString()) {
        frame.kind = Frame::Kind::push;
        frame.subscriptionId = json[u"subscriptionId"].toString();
        frame.badge = json[u"badge"].toBool(false);
    }
    return frame;
}

void CloudPushChannel::onText(const QString& text) {
    const Frame frame = parseFrame(text);
    if (frame.kind == Frame::Kind::ready) {
        wasReady_ = true;
        failureDelay_ = 0;
        setReady(true);
        // One keep-alive per channel: a repeated "ready" neither adds a timer nor postpones it.
        if (!pingTimer_)
            schedulePing();
    } else if (frame.kind == Frame::Kind::push) {
        emit pushed(frame.subscriptionId, frame.badge);
    }
}

void CloudPushChannel::onLost() {
    QWebSocket* socket = std::exchange(socket_, nullptr);
    socket->disconnect(this);
    socket->abort();
    // Deleted later because this can run inside a signal of that very socket.
    socket->deleteLater();
    clock_.cancel(std::exchange(pingTimer_, 0));
    clock_.cancel(std::exchange(pongTimer_, 0));
    setReady(false);
    // Checked after setReady(), whose receivers may have called stop().
    if (!running_)
        return;
    if (wasReady_) {
        pendingDelay_ = retryAfterReady;
    } else {
        // Refused attempts in a row wait 4, 8, 16, 32, 64, 128, 256 and then 300 s, as 512 is
        // capped.
        failureDelay_ = failureDelay_ == 0 ? firstRetry : std::min(failureDelay_ * 2, maxRetry);
        pendingDelay_ = failureDelay_;
    }
    retryTimer_ = clock_.schedule(pendingDelay_, Clock::Kind::Continuous, [this] {
        retryTimer_ = 0;
        if (running_ && !socket_)
            open();
    });
}

void CloudPushChannel::schedulePing() {
    pingTimer_ = clock_.schedule(pingInterval, Clock::Kind::Continuous, [this] {
        pingTimer_ = 0;
        // Returning here ends the ping chain; the next ready frame starts it anew.
        if (!socket_ || !ready_)
            return;
        socket_->ping();
        if (!pongTimer_) {
            pongTimer_ = clock_.schedule(pongTimeout, Clock::Kind::Continuous, [this] {
                pongTimer_ = 0;
                if (socket_)
                    onLost(); // no pong: the connection is dead even if TCP has not noticed
            });
        }
        schedulePing();
    });
}

void CloudPushChannel::setReady(bool ready) {
    if (ready_ == ready)
        return;
    ready_ = ready;
    emit readyChanged(ready);
}

} // namespace vm
