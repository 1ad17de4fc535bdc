/*
 * Runs one websocket connection after another and turns its text frames into presence changes, log
 * notes and calls to check for news. A loop opens a socket, suspends until connectionEnded, waits
 * and tries again. Socket signals drive the rest: frames update the connection's flags, while
 * errors, state changes and missed pongs lead to one teardown that wakes the loop. Those flags are
 * reset for each attempt, but the memory of having been closed while alone carries over to the
 * next one.
 */
#include "mailbox/live_bell.h"

#include "platform/crypto.h"
#include "store/diagnostics.h"

#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

namespace vm {

LiveRoomError LiveRoomError::fromSocket(const QWebSocket& socket,
                                        std::optional<QAbstractSocket::SocketError> socketError) {
    if (socketError)
        return LiveRoomError(QStringLiteral("QAbstractSocket"), static_cast<int>(*socketError),
                             socket.errorString());
    QString reason = socket.closeReason();
    if (reason.isEmpty())
        reason = QStringLiteral("the connection was closed");
    return LiveRoomError(QStringLiteral("QWebSocketProtocol"), static_cast<int>(socket.closeCode()),
                         reason);
}

// The URL is computed once and the key is not kept. The clock is held by reference, so it must
// outlive the bell.
LiveBell::LiveBell(const QByteArray& key, Pairing::Role role, const QUrl& baseUrl, Clock& clock,
                   QObject* parent)
    : QObject(parent), clock_(clock), url_(roomUrl(key, role, baseUrl)) {}

LiveBell::~LiveBell() {
    // The socket's last signals must not reach a bell that is half gone.
    if (socket_) {
        socket_->disconnect(this);
        // Deleted here because the socket is a child of the bell, and QObject would otherwise
        // delete it only after the bell's members are gone.
        delete socket_.data();
    }
}

QUrl LiveBell::roomUrl(const QByteArray& key, Pairing::Role role, const QUrl& baseUrl) {
    // The 32-byte digest gives 64 hex digits. The role stays out of it, so both partners reach the
    // same room and differ only in the query.
    const QByteArray roomId = crypto::hmacSha256(key, QByteArray(roomLabel)).toHex();
    QUrl url = baseUrl;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("v1/room/") + QString::fromLatin1(roomId));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("me"), role == Pairing::Role::joiner ? QStringLiteral("joiner")
                                                                          : QStringLiteral("inviter"));
    // Replaces any query the base URL carried.
    url.setQuery(query);
    return url;
}

std::optional<qlonglong> LiveBell::hereCount(const QString& text) {
    static const QString prefix = QStringLiteral("here ");
    if (!text.startsWith(prefix))
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(prefix.size());
    const qsizetype digitsFrom = (!rest.isEmpty() && (rest[0] == u'+' || rest[0] == u'-')) ? 1 : 0;
    if (rest.size() <= digitsFrom)
        return std::nullopt;
    // Checked by hand because toLongLong also accepts surrounding white space. "here +2" gives 2
    // and "here -1" gives -1, while "here 2 " and a number too large for qlonglong give none.
    for (qsizetype i = digitsFrom; i < rest.size(); ++i) {
        if (rest[i] < u'0' || rest[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = rest.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

void LiveBell::start() {
    if (task_)
        return;
    task_ = spawn(reconnectLoop(), this);
}

void LiveBell::ring() {
    if (!partnerHere_ || !socket_)
        return;
    const QString frame = QStringLiteral("ring");
    // sendTextMessage returns bytes and size() counts UTF-16 units; they can be compared because
    // the frame is plain ASCII, 4 of each.
    if (socket_->sendTextMessage(frame) != frame.size())
        note(QStringLiteral("ring FAILED: ") + errorText(LiveRoomError::fromSocket(*socket_, socket_->error())));
}

Task<void> LiveBell::reconnectLoop() {
    double backoff = firstBackoff;
    while (!(co_await isCancelled())) {
        const bool connected = co_await connectOnce();
        // Failures in a row wait 4, 8, 16 and so on up to 256, then 300 s. A connection that
        // received a count resets this: 2 s now, then 4 s after the next failure.
        const double next = connected ? firstBackoff : std::min(2 * backoff, maxBackoff);
        try {
            // A cancelled sleep is swallowed here, and the loop condition then ends the loop.
            co_await sleep(clock_, connected ? connectedRetry : next, Clock::Kind::Continuous);
        } catch (const Cancelled&) {
        }
        backoff = next;
    }
}

Task<bool> LiveBell::connectOnce() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->deleteLater();
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_ = socket;
    connected_ = false;
    ended_ = false;
    socketError_.reset();
    connect(socket, &QWebSocket::textMessageReceived, this, &LiveBell::handleText);
    // The error comes after the state has dropped to unconnected, or alone (a scheme the socket
    // refuses never leaves that state): it ends a connection that is down.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError error) {
                // The first error is kept as the cause; while the socket is not yet unconnected,
                // the state change does the ending.
                if (!socketError_)
                    socketError_ = error;
                if (socket->state() == QAbstractSocket::UnconnectedState)
                    endConnection();
            });
    connect(socket, &QWebSocket::pong, this, [this] { lastPong_ = clock_.uptime(Clock::Kind::Continuous); });
    // A refused connection never counts as disconnected in every Qt version; the state does.
    // The end waits a turn of the event loop, for the error that tells why.
    connect(socket, &QWebSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::UnconnectedState)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, socket = QPointer<QWebSocket>(socket)] {
                // By the time this queued call runs, the error handler may have ended this
                // connection, so it must not touch a newer one.
                if (socket && socket == socket_)
                    endConnection();
            },
            Qt::QueuedConnection);
    });
    keepAliveTask_ = spawn(keepAlive(QPointer<QWebSocket>(socket)), this);
    socket->open(url_);
    // open() can fail before it returns. The signal would then already have been emitted, and
    // waiting for it would hang the loop.
    if (!ended_)
        co_await nextSignal(this, &LiveBell::connectionEnded, clock_);
    // Still valid after the end, since endConnection() leaves connected_ as it was.
    co_return connected_;
}

void LiveBell::handleText(const QString& text) {
    if (text == QLatin1String("ring")) {
        note(QStringLiteral("rung: checking now"));
        check();
        return;
    }
    const auto n = hereCount(text);
    if (!n)
        return;
    const bool present = *n >= 2;
    // After a close for being alone, a first "here 1" only marks the connection as up, with no
    // note and no check. A first "here 2" takes the normal path below.
    if (!connected_ && rejoiningAlone_ && !present) {
        // Back in the room after the service closed it for being alone, and still alone.
        rejoiningAlone_ = false;
        connected_ = true;
        return;
    }
    rejoiningAlone_ = false;
    if (!connected_)
        note(QStringLiteral("connected"));
    if (present != partnerHere_) {
        setPartnerHere(present);
        note(present ? QStringLiteral("partner here too") : QStringLiteral("partner left"));
    }
    check();
    connected_ = true;
}

void LiveBell::endConnection() {
    // An error and a state change can both report the same end; only the first one counts.
    if (ended_ || !socket_)
        return;
    ended_ = true;
    // The service closes a member whose partner has not come for a long while: the bell joins
    // again as after any close, and that rejoin, still alone, is no news.
    rejoiningAlone_ = connected_ && socket_->closeCode() == QWebSocketProtocol::CloseCodeNormal &&
                      socket_->closeReason() == QLatin1String(aloneReason);
    if (rejoiningAlone_)
        note(QStringLiteral("closed while alone in the room; joining again"));
    else
        note((connected_ ? QStringLiteral("disconnected") : QStringLiteral("couldn't connect")) +
             QStringLiteral(": ") + errorText(LiveRoomError::fromSocket(*socket_, socketError_)));
    keepAliveTask_ = ScopedTask();
    socket_->disconnect(this);
    socket_->deleteLater();
    socket_ = nullptr;
    // Comes before connectionEnded, so whoever reacts to that signal already sees the partner as
    // gone.
    setPartnerHere(false);
    emit connectionEnded();
}

Task<void> LiveBell::keepAlive(QPointer<QWebSocket> socket) {
    for (;;) {
        co_await sleep(clock_, pingInterval, Clock::Kind::Continuous);
        if (!socket)
            co_return;
        const double sentAt = clock_.uptime(Clock::Kind::Continuous);
        socket->ping();
        co_await sleep(clock_, pongTimeout, Clock::Kind::Continuous);
        // A ping sent at 100 is judged at 110: a latest pong at 70 closes the socket, one at 100.2
        // keeps it. Closing leads to endConnection() through the state change.
        if (socket && lastPong_ < sentAt) {
            note(QStringLiteral("no answer to keep-alive"));
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        }
    }
}

void LiveBell::setPartnerHere(bool here) {
    if (here == partnerHere_)
        return;
    // Stored before the signal, so a slot that calls partnerHere() reads the new value.
    partnerHere_ = here;
    emit partnerHereChanged(here);
}

void LiveBell::note(const QString& text) {
    if (onNote)
        onNote(text);
}

void LiveBell::check() {
    if (onCheck)
        onCheck();
}

} // namespace vm
