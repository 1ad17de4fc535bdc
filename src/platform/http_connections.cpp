/*
 * Sends HTTP requests over pooled sockets and parses the answers as a state machine driven by
 * socket signals. send() builds a Reply holding the request's bytes, and start() pairs it with an
 * idle or new Connection, whose bytes are written once it is ready. onReadable() then moves the
 * answer through its stages into the reply, and finishAnswer() keeps or drops the connection
 * before the reply finishes. While a request is in flight, Reply and Connection point at each
 * other, and both pointers are cleared together before a signal that ends the reply. Signals can
 * re-enter this code, so handlers hold the Connection by shared pointer and recheck it afterwards.
 */
#include "platform/http_connections.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vm {
namespace {

// An answer's status line or header section longer than this is no answer of an HTTP service.
constexpr qsizetype kMaxHead = 64 * 1024;

// Only the name localhost and literal addresses count: QHostAddress parses text and looks nothing
// up, so another name that resolves to loopback gives false.
bool isLoopback(const QString& host) {
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

// The port is always spelled out, so an https URL without a port and one naming 443 share a key
// and can share a connection. The scheme is part of the key because a plain socket cannot serve an
// encrypted request.
QString keyOf(const QUrl& url) {
    const bool tls = url.scheme() == u"https";
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(tls ? 443 : 80));
}

// Errors not listed become UnknownNetworkError. onFailed() handles UnknownSocketError itself, as a
// plain close, and does not pass it here.
QNetworkReply::NetworkError errorFor(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

// What a caller holds: the answer's body as it arrives, its status and headers once read.
class HttpConnections::Reply : public QNetworkReply {
public:
    // Builds the whole request up front, head and body in one buffer. It stays with the reply so
    // that a retry can send the same bytes again, and onReadable() reads the method back from its
    // start.
    Reply(HttpConnections* owner, const QNetworkRequest& request, const QByteArray& method, const QByteArray& body)
        : owner_(owner) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::CustomOperation);
        // Unbuffered, since body_ already is the buffer: QIODevice would otherwise keep a second
        // copy and read ahead of read_.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        const QUrl url = request.url();
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        // A request line needs a path, so a URL with only a host asks for "/".
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        // International names go out in their ASCII form. A colon in the result can only mean an
        // IPv6 literal, which needs brackets to set it apart from the port.
        QByteArray host = QUrl::toAce(url.host());
        if (host.contains(':'))
            host = '[' + host + ']';
        // The port is named only when the URL names one; -1 stands for none.
        const int port = url.port(-1);
        if (port >= 0)
            host += ':' + QByteArray::number(port);
        wire_ = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const QByteArray& name : request.rawHeaderList())
            wire_ += name + ": " + request.rawHeader(name) + "\r\n";
        // A body needs its length, and these three methods state it even when empty
        // ("Content-Length: 0"), so the service does not wait for a body. A GET without a body
        // gets no such header.
        if (!body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH")
            wire_ += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        wire_ += "\r\n";
        // Marks where the head ends in wire_, so that sent() can count body bytes alone.
        headSize_ = wire_.size();
        wire_ += body;
    }
    // owner_ is null once the HttpConnections is gone. Otherwise a reply deleted in flight takes
    // its connection down with it, and no later socket signal can reach the deleted reply.
    ~Reply() override {
        if (owner_)
            owner_->detach(this);
    }

    // Does nothing on a finished reply, so a call from a finished() handler has no effect.
    void abort() override {
        if (isFinished())
            return;
        // Detached before the signals go out: a handler then sees a reply that no connection can
        // still feed.
        if (owner_)
            owner_->detach(this);
        fail(OperationCanceledError, QStringLiteral("Operation canceled"));
    }
    bool isSequential() const override { return true; }
    // body_ holds read and unread bytes alike; with 10 received and 4 read, 6 are available.
    qint64 bytesAvailable() const override { return body_.size() - read_ + QIODevice::bytesAvailable(); }

    // Marked finished before either signal, so handlers that ask isFinished() get true.
    void fail(NetworkError error, const QString& text) {
        setError(error, text);
        setFinished(true);
        emit errorOccurred(error);
        emit finished();
    }
    void complete() {
        setFinished(true);
        emit finished();
    }
    void status(int code, const QByteArray& reason) {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, code);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
    }
    // Repeated headers are joined into one value in order of arrival: "a" and then "b" read as "a,
    // b".
    void header(const QByteArray& name, const QByteArray& value) {
        const QByteArray had = rawHeader(name);
        setRawHeader(name, had.isEmpty() ? value : had + ", " + value);
    }
    // Emits readyRead(), from which the caller may abort this reply; code that goes on afterwards
    // has to check that the connection still belongs to it.
    void append(const char* data, qsizetype size) {
        if (size <= 0)
            return;
        body_.append(data, size);
        emit readyRead();
    }
    // Turns bytes written into body progress. With a head of 100 bytes and a body of 50, 80
    // written reports 0 of 50 and 120 reports 20 of 50. A request without a body reports nothing.
    void sent(qint64 bytes) {
        const qint64 bodySize = wire_.size() - headSize_;
        written_ = std::min(written_ + bytes, qint64(wire_.size()));
        if (bodySize > 0)
            emit uploadProgress(std::clamp(written_ - headSize_, qint64(0), bodySize), bodySize);
    }

    const QByteArray& wire() const { return wire_; }
    // Set while a request is in flight, null before start() and after the answer, a failure or an
    // abort.
    Connection* connection = nullptr;
    // Limits a request to one resend.
    bool retried = false;

protected:
    // Copies from read_ onwards and moves only the offset, so small reads do not shift the rest of
    // the body each time.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, qint64(body_.size() - read_));
        if (n > 0) {
            std::memcpy(data, body_.constData() + read_, size_t(n));
            read_ += n;
        }
        // Once all is read the buffer is released and the offset starts over; the two must be
        // reset together.
        if (read_ == body_.size()) {
            body_.clear();
            read_ = 0;
        }
        return n;
    }

private:
    friend class HttpConnections;
    QPointer<HttpConnections> owner_;
    QByteArray wire_;
    qint64 headSize_ = 0;
    qint64 written_ = 0;
    QByteArray body_;
    qint64 read_ = 0;
};

// One socket and the state of the answer being read on it. The parser's place is kept here between
// calls, because an answer may arrive split at any byte.
struct HttpConnections::Connection {
    enum class Stage { status, headers, body, chunkSize, chunkData, chunkEnd, trailer, untilClose };

    QString key;
    QTcpSocket* socket = nullptr;
    // Null means idle, which is what idleConnection() and keep() look for.
    Reply* reply = nullptr; // the request in flight
    bool ready = false;     // connected (and encrypted)
    // Stays set for the connection's life; reset() leaves it alone, since onFailed() needs it to
    // tell a stale kept connection from a new one that failed.
    bool reused = false;    // has served an answer already
    // The answer being read.
    QByteArray in;
    Stage stage = Stage::status;
    // Bytes still due of the body or current chunk. While headers are read it also tells how the
    // body ends: -1 no length given, -2 chunked, 0 or more a Content-Length.
    qint64 left = 0;
    int code = 0;
    bool closeAfter = false;
    bool answered = false; // some of this request's answer arrived

    // Clears what belongs to one answer. `in` is not cleared: a connection is only kept or picked
    // when it is already empty.
    void reset() {
        stage = Stage::status;
        left = 0;
        code = 0;
        closeAfter = false;
        answered = false;
    }
};

HttpConnections::HttpConnections(QObject* parent) : QObject(parent) {}

HttpConnections::~HttpConnections() {
    // Replies still waiting are left to their owners' timeouts; they no longer reach here.
    for (const auto& c : connections_) {
        if (c->reply) {
            c->reply->connection = nullptr;
            c->reply->owner_ = nullptr;
        }
        // The handlers capture raw Connection pointers, and the sockets, as children, are
        // destroyed after connections_ is. Disconnecting keeps a closing socket from calling into
        // freed state.
        c->socket->disconnect();
    }
}

QNetworkReply* HttpConnections::send(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body) {
    auto* reply = new Reply(this, request, method, body);
    const QString scheme = request.url().scheme();
    if (scheme != u"http" && scheme != u"https") {
        reply->fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
        return reply;
    }
    start(reply, true);
    return reply;
}

// Pairs the reply with a connection. A new one is not ready yet, so its write waits for onReady in
// openConnection(); an idle one is written to at once.
void HttpConnections::start(Reply* reply, bool allowReuse) {
    const QUrl url = reply->url();
    Connection* c = allowReuse ? idleConnection(keyOf(url)) : nullptr;
    if (!c)
        c = openConnection(url);
    c->reply = reply;
    c->reset();
    reply->connection = c;
    if (c->ready)
        write(c);
}

void HttpConnections::write(Connection* c) {
    c->socket->write(c->reply->wire());
    // Out now rather than from the loop's next turn, when the socket says it can take it.
    c->socket->flush();
}

// Unread bytes or a socket no longer connected rule a connection out, as the next answer could not
// be read from it.
HttpConnections::Connection* HttpConnections::idleConnection(const QString& key) {
    for (const auto& c : connections_)
        if (!c->reply && c->key == key && c->ready && c->in.isEmpty() &&
            c->socket->state() == QAbstractSocket::ConnectedState)
            return c.get();
    return nullptr;
}

HttpConnections::Connection* HttpConnections::openConnection(const QUrl& url) {
    const bool tls = url.scheme() == u"https";
    // Shared, so that a handler can keep it alive through held() after drop() took it off the
    // list.
    auto owned = std::make_shared<Connection>();
    Connection* c = owned.get();
    c->key = keyOf(url);
    c->socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    // A proxy must never see loopback traffic.
    c->socket->setProxy(isLoopback(url.host()) || !usesProxy_ ? QNetworkProxy(QNetworkProxy::NoProxy)
                                                              : QNetworkProxy(QNetworkProxy::DefaultProxy));
    QTcpSocket* socket = c->socket;
    // For https this runs after the handshake rather than on connecting, so the request is not
    // written before encryption is in place.
    const auto onReady = [this, c] {
        c->ready = true;
        // Turns off the delay that gathers small writes, so a short request leaves immediately.
        c->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (c->reply)
            write(c);
    };
    if (tls)
        connect(static_cast<QSslSocket*>(socket), &QSslSocket::encrypted, socket, onReady);
    else
        connect(socket, &QTcpSocket::connected, socket, onReady);
    // The socket is the context object of these handlers, so they end with it and can be cut off
    // together by its disconnect().
    connect(socket, &QTcpSocket::readyRead, socket, [this, c] { onReadable(c); });
    connect(socket, &QTcpSocket::bytesWritten, socket, [c](qint64 bytes) {
        if (c->reply)
            c->reply->sent(bytes);
    });
    // A closing connection can raise both signals. The first call drops the connection and
    // disconnects the socket, so the failure is handled once.
    connect(socket, &QTcpSocket::errorOccurred, socket, [this, c] { onFailed(c); });
    connect(socket, &QTcpSocket::disconnected, socket, [this, c] { onFailed(c); });
    // Listed before connecting starts: onReadable() and onFailed() ignore a connection that held()
    // cannot find.
    connections_.push_back(std::move(owned));
    ++opened_;
    const int port = url.port(tls ? 443 : 80);
    if (tls)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), quint16(port));
    else
        socket->connectToHost(url.host(), quint16(port));
    return c;
}

// Compares addresses without reading through c, so it may be asked about a connection already
// dropped; null then.
std::shared_ptr<HttpConnections::Connection> HttpConnections::held(Connection* c) const {
    for (const auto& o : connections_)
        if (o.get() == c)
            return o;
    return nullptr;
}

void HttpConnections::onReadable(Connection* c) {
    // Held through this call: a reply's owner may abort it (and drop this connection) from a
    // signal emitted below.
    const std::shared_ptr<Connection> hold = held(c);
    if (!hold)
        return;
    c->in += c->socket->readAll();
    if (!c->reply) {
        // Nothing was asked: a connection that speaks out of turn is not reused.
        drop(c);
        return;
    }
    Reply* reply = c->reply;
    using Stage = Connection::Stage;
    // Takes one line without its CRLF off the buffer. False leaves the buffer as it was, to be
    // tried again when more has arrived.
    const auto line = [c](QByteArray& out) {
        const qsizetype end = c->in.indexOf("\r\n");
        if (end < 0)
            return false;
        out = c->in.left(end);
        c->in.remove(0, end + 2);
        return true;
    };
    // Both pointers are cleared and the connection dropped before fail() emits, since the caller
    // may send again or delete the reply from there.
    const auto broken = [this, c, reply](const QString& why) {
        c->reply = nullptr;
        reply->connection = nullptr;
        drop(c);
        reply->fail(QNetworkReply::ProtocolFailure, why);
    };
    // Hands the reply what came of the `left` bytes; true once all are in and the reply is still
    // this connection's (it may be aborted from its readyRead).
    const auto take = [c, reply] {
        const qint64 n = std::min(c->left, qint64(c->in.size()));
        const QByteArray part = c->in.left(n);
        c->in.remove(0, n);
        c->left -= n;
        reply->append(part.constData(), part.size());
        return c->reply == reply && c->left == 0;
    };
    // From the first byte on, the service is known to have taken the request, so onFailed() no
    // longer resends it.
    if (!c->in.isEmpty())
        c->answered = true;
    // Each pass handles one step of a stage. A break leaves only the switch and goes on with what
    // is buffered; a return waits for more bytes or ends the answer.
    for (;;) {
        QByteArray text;
        switch (c->stage) {
        case Stage::status: {
            if (!line(text))
                return c->in.size() > kMaxHead ? broken(QStringLiteral("status line too long")) : void();
            // "HTTP/1.1 200 OK"
            const qsizetype space = text.indexOf(' ');
            // In "HTTP/1.1 200 OK" the space is at 8: the code is the 3 characters from 9, the
            // reason what follows from 13. A missing reason leaves it empty.
            bool ok = false;
            const int code = space > 0 ? text.mid(space + 1, 3).toInt(&ok) : 0;
            if (!text.startsWith("HTTP/1.") || !ok)
                return broken(QStringLiteral("malformed status line"));
            c->code = code;
            // HTTP/1.0 closes after an answer unless a Connection header says keep-alive; HTTP/1.1
            // stays open unless one says close.
            c->closeAfter = text.startsWith("HTTP/1.0");
            reply->status(code, text.mid(space + 5).trimmed());
            c->stage = Stage::headers;
            c->left = -1;
            break;
        }
        case Stage::headers: {
            if (!line(text))
                return c->in.size() > kMaxHead ? broken(QStringLiteral("header too long")) : void();
            if (!text.isEmpty()) {
                const qsizetype colon = text.indexOf(':');
                if (colon <= 0)
                    return broken(QStringLiteral("malformed header"));
                const QByteArray name = text.left(colon).trimmed();
                const QByteArray value = text.mid(colon + 1).trimmed();
                const QByteArray lower = name.toLower();
                if (lower == "content-length") {
                    bool ok = false;
                    c->left = value.toLongLong(&ok);
                    if (!ok || c->left < 0)
                        return broken(QStringLiteral("malformed length"));
                } else if (lower == "transfer-encoding" && value.toLower().contains("chunked")) {
                    c->left = -2;
                } else if (lower == "connection") {
                    const QByteArray v = value.toLower();
                    if (v.contains("close"))
                        c->closeAfter = true;
                    else if (v.contains("keep-alive"))
                        c->closeAfter = false;
                }
                reply->header(name, value);
                break;
            }
            // The end of the head. An interim answer (100 Continue) is followed by the real one.
            if (c->code >= 100 && c->code < 200) {
                // The status stage sets the code, length and closing rule anew, so nothing the
                // interim answer said about them carries over.
                c->stage = Stage::status;
                break;
            }
            const QByteArray method = reply->wire().left(reply->wire().indexOf(' '));
            // These answers have no body, even when a Content-Length is given, as a HEAD answer
            // may. Waiting for those bytes would leave the request hanging.
            if (method == "HEAD" || c->code == 204 || c->code == 304) {
                c->stage = Stage::body;
                c->left = 0;
            } else if (c->left == -2) {
                c->stage = Stage::chunkSize;
            } else if (c->left >= 0) {
                c->stage = Stage::body;
            } else {
                c->stage = Stage::untilClose;
                // The close marks the end of the body, so the connection cannot serve another
                // request.
                c->closeAfter = true;
            }
            break;
        }
        // With a length of 10 and 4 bytes in, 6 stay due and the call returns; the next 6 finish
        // the answer. A length of 0 finishes at once.
        case Stage::body:
            if (!take())
                return;
            return finishAnswer(c, !c->closeAfter);
        case Stage::chunkSize: {
            if (!line(text))
                return c->in.size() > kMaxHead ? broken(QStringLiteral("chunk size too long")) : void();
            // Sizes are hexadecimal and may carry an extension after a semicolon: "1a;x=1" is a
            // chunk of 26 bytes.
            const qsizetype semi = text.indexOf(';');
            bool ok = false;
            c->left = (semi < 0 ? text : text.left(semi)).trimmed().toLongLong(&ok, 16);
            if (!ok || c->left < 0)
                return broken(QStringLiteral("malformed chunk size"));
            // A chunk of size 0 is the last one and has no data; only trailer lines and a blank
            // line follow.
            c->stage = c->left == 0 ? Stage::trailer : Stage::chunkData;
            break;
        }
        case Stage::chunkData:
            if (!take())
                return;
            c->stage = Stage::chunkEnd;
            break;
        // The data of a chunk is followed by a CRLF of its own, so this line must be empty;
        // anything else means the size did not match the data.
        case Stage::chunkEnd:
            if (!line(text))
                return;
            if (!text.isEmpty())
                return broken(QStringLiteral("malformed chunk"));
            c->stage = Stage::chunkSize;
            break;
        // Trailer fields are read past and not added to the reply's headers. The blank line ends
        // the answer.
        case Stage::trailer:
            if (!line(text))
                return c->in.size() > kMaxHead ? broken(QStringLiteral("trailer too long")) : void();
            if (text.isEmpty())
                return finishAnswer(c, !c->closeAfter);
            break;
        // Hands on whatever came; onFailed() completes the reply when the connection closes.
        case Stage::untilClose: {
            const QByteArray part = std::exchange(c->in, {});
            reply->append(part.constData(), part.size());
            return;
        }
        }
    }
}

void HttpConnections::onFailed(Connection* c) {
    const std::shared_ptr<Connection> hold = held(c);
    if (!hold)
        return;
    Reply* reply = c->reply;
    // An answer without a length ends where its connection does.
    if (reply && c->stage == Connection::Stage::untilClose &&
        c->socket->error() == QAbstractSocket::RemoteHostClosedError) {
        const QByteArray part = std::exchange(c->in, {}) + c->socket->readAll();
        reply->append(part.constData(), part.size());
        // The reply was aborted from its readyRead, which already dropped the connection and
        // finished the reply.
        if (c->reply != reply)
            return;
        return finishAnswer(c, false);
    }
    // All four must hold: a request was in flight, the connection had served before, no byte of
    // this answer came, and it was not resent yet.
    const bool again = reply && c->reused && !c->answered && !reply->retried;
    // Error and text are taken before drop() aborts the socket. UnknownSocketError here means that
    // the connection closed without a reported error.
    const QAbstractSocket::SocketError error = c->socket->error();
    const QString text = error == QAbstractSocket::UnknownSocketError ? QStringLiteral("Connection closed")
                                                                      : c->socket->errorString();
    c->reply = nullptr;
    drop(c);
    if (!reply)
        return;
    reply->connection = nullptr;
    if (again) {
        // The service closed the idle connection as this was sent: nothing of it was taken.
        reply->retried = true;
        // Reuse is off, as another idle connection may have been closed by the service just the
        // same.
        start(reply, false);
        return;
    }
    reply->fail(error == QAbstractSocket::UnknownSocketError ? QNetworkReply::RemoteHostClosedError : errorFor(error),
                text);
}

void HttpConnections::finishAnswer(Connection* c, bool keepOpen) {
    Reply* reply = c->reply;
    c->reply = nullptr;
    reply->connection = nullptr;
    // Bytes left after a complete answer would be read as the start of the next one, so such a
    // connection is dropped even if it could stay open.
    if (keepOpen && c->in.isEmpty()) {
        c->reused = true;
        c->reset();
        keep(c);
    } else {
        drop(c);
    }
    // Last: the reply's owner may send the next request from here.
    reply->complete();
}

// Expects c to be idle already and leaves it out of the count. With 4 others idle for the same
// key, c is dropped as the fifth; connections in use do not count.
void HttpConnections::keep(Connection* c) {
    int idle = 0;
    for (const auto& other : connections_)
        if (other.get() != c && !other->reply && other->key == c->key)
            ++idle;
    if (idle >= keptPerHost)
        drop(c);
}

void HttpConnections::detach(Reply* reply) {
    // A reply given up mid-answer leaves its connection unusable.
    if (Connection* c = reply->connection) {
        c->reply = nullptr;
        reply->connection = nullptr;
        drop(c);
    }
}

// Does nothing for a connection no longer listed, so a second call is harmless. The Connection is
// freed here unless a caller holds it.
void HttpConnections::drop(Connection* c) {
    auto it = std::find_if(connections_.begin(), connections_.end(), [c](const auto& o) { return o.get() == c; });
    if (it == connections_.end())
        return;
    QTcpSocket* socket = c->socket;
    // Disconnected first, because abort() can emit disconnected() and would lead back into
    // onFailed().
    socket->disconnect();
    socket->abort();
    // Deleted later, since this often runs inside a signal of that very socket.
    socket->deleteLater();
    connections_.erase(it);
}

} // namespace vm
