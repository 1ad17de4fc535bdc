/*
 * Turns Qt's asynchronous HTTP and websocket calls into blocking ones by running a local event
 * loop until a result or a deadline arrives. The HTTP calls share one request function, which
 * fills a plain reply value. On the websocket side, signal handlers record frames, pongs and the
 * close, and the waits poll that record, so a frame that came before the wait began still counts.
 * The free functions at the end make tokens, ids and JSON bodies for the requests.
 */
#include "cloud_client.h"

#include "platform/cloud_database.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

namespace vm::test {

HttpReply Http::get(const QString& path, const QByteArray& token, int timeoutMs) {
    return run("GET", path, {}, token, timeoutMs);
}

HttpReply Http::post(const QString& path, const QJsonObject& body, const QByteArray& token) {
    return run("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token, kWaitMs);
}

HttpReply Http::postRaw(const QString& path, const QByteArray& body, const QByteArray& token, int timeoutMs) {
    return run("POST", path, body, token, timeoutMs);
}

HttpReply Http::run(const QString& method, const QString& path, const QByteArray& body,
                    const QByteArray& token, int timeoutMs) {
    QNetworkRequest req(QUrl(m_base + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token);
    req.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = method == "GET" ? m_nam.get(req) : m_nam.post(req, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // This backstop fires 2 seconds after the transfer timeout, 12000 ms by default, so a silent
    // server normally ends the reply through Qt's own timeout first. That timeout restarts when
    // data moves; this one does not.
    QTimer::singleShot(timeoutMs + 2000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply out;
    if (reply->isFinished()) {
        // A request that failed before any HTTP answer has no status attribute, so it also reads
        // as 0. A body that is not a JSON object leaves `json` empty.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.json = QJsonDocument::fromJson(out.body).object();
        out.retryAfterHeader = reply->rawHeader("Retry-After");
    } else {
        reply->abort();
    }
    reply->deleteLater();
    return out;
}

WsClient::WsClient() {
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& t) { frames.append(t); });
    QObject::connect(&m_socket, &QWebSocket::disconnected, [this] {
        // Nothing resets this flag, so each client serves one connection: after a close, open()
        // gives up at once.
        m_closed = true;
        m_closeCode = m_socket.closeCode();
    });
    QObject::connect(&m_socket, &QWebSocket::pong, [this] { ++m_pongs; });
}

WsClient::~WsClient() {
    m_socket.abort();
}

bool WsClient::open(const QString& url, const QByteArray& authorization) {
    QNetworkRequest req{QUrl(url)};
    if (!authorization.isEmpty())
        req.setRawHeader("Authorization", authorization);
    bool connected = false;
    auto c = QObject::connect(&m_socket, &QWebSocket::connected, [&] { connected = true; });
    m_socket.open(req);
    waitUntil([&] { return connected || m_closed; }, kWaitMs);
    // The handler holds a reference to the local `connected`, so it must be gone before this
    // function returns.
    QObject::disconnect(c);
    return connected;
}

void WsClient::send(const QString& text) {
    m_socket.sendTextMessage(text);
    m_socket.flush();
}

bool WsClient::waitForFrames(int count, int timeoutMs) {
    // The count is checked again because the wait also ends on a close. Frames received before the
    // close still satisfy it.
    return waitUntil([&] { return frames.size() >= count || m_closed; }, timeoutMs) && frames.size() >= count;
}

bool WsClient::waitFor(const std::function<bool(const QString&)>& pred, int timeoutMs) {
    const auto found = [&] { return std::any_of(frames.begin(), frames.end(), pred); };
    waitUntil([&] { return found() || m_closed; }, timeoutMs);
    return found();
}

bool WsClient::barrier(int timeoutMs) {
    // With 2 pongs seen so far, the wait is for the third, so earlier round trips cannot satisfy
    // this one.
    const int want = m_pongs + 1;
    m_socket.ping();
    return waitUntil([&] { return m_pongs >= want || m_closed; }, timeoutMs) && m_pongs >= want;
}

bool WsClient::waitForClose(int timeoutMs) {
    return waitUntil([&] { return m_closed; }, timeoutMs);
}

bool WsClient::isOpen() const {
    return !m_closed && m_socket.state() == QAbstractSocket::ConnectedState;
}

bool WsClient::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Checking once more lets a condition count that came true between the last 5 ms poll and the
    // deadline.
    return done();
}

QByteArray newToken() {
    QByteArray raw(32, Qt::Uninitialized);
    // Eight 32-bit values fill exactly the 32 bytes left uninitialized above.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), 8);
    return CloudDatabase::tokenText(raw).toLatin1();
}

QString newOwnerId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject typed(const char* type, const QJsonValue& value) {
    return {{"type", type}, {"value", value}};
}

QJsonObject record(const QString& type, const QString& name, const QJsonObject& fields) {
    return {{"recordType", type}, {"recordName", name}, {"fields", fields}};
}

QJsonObject saveBody(const QString& type, const QString& name, const QJsonObject& fields) {
    return {{"record", record(type, name, fields)}};
}

} // namespace vm::test
