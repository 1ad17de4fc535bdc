#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QWebSocket>
#include <functional>

namespace vm::test {

// Blocking helpers over the real network classes: every wait runs a local event loop with a
// bounded timeout, never a sleep.
inline constexpr int kWaitMs = 10000;

struct HttpReply {
    int status = 0; // 0: no answer within the timeout
    QByteArray body;
    QJsonObject json;
    QByteArray retryAfterHeader;
    int code() const { return json.value("error").toObject().value("code").toInt(); }
    double retryAfter() const { return json.value("error").toObject().value("retryAfter").toDouble(); }
};

class Http {
public:
    explicit Http(QString base) : m_base(std::move(base)) {}
    HttpReply get(const QString& path, const QByteArray& token = {}, int timeoutMs = kWaitMs);
    HttpReply post(const QString& path, const QJsonObject& body, const QByteArray& token = {});
    HttpReply postRaw(const QString& path, const QByteArray& body, const QByteArray& token = {},
                      int timeoutMs = kWaitMs);

private:
    HttpReply run(const QString& method, const QString& path, const QByteArray& body,
                  const QByteArray& token, int timeoutMs);
    QString m_base;
    QNetworkAccessManager m_nam;
};

// A websocket client that keeps every text frame it receives.
class WsClient {
public:
    WsClient();
    ~WsClient();
    // Opens and waits for the handshake; false when it did not connect.
    bool open(const QString& url, const QByteArray& authorization = {});
    void send(const QString& text);
    // Waits until `count` frames have arrived in total, or the socket closes, or the timeout.
    bool waitForFrames(int count, int timeoutMs = kWaitMs);
    // Waits until a frame satisfying `pred` is among the frames received.
    bool waitFor(const std::function<bool(const QString&)>& pred, int timeoutMs = kWaitMs);
    // A ping round trip: every frame the server wrote before it saw the ping has arrived.
    bool barrier(int timeoutMs = kWaitMs);
    bool waitForClose(int timeoutMs = kWaitMs);
    bool isOpen() const;
    int closeCode() const { return m_closeCode; }

    QStringList frames;

private:
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    QWebSocket m_socket;
    bool m_closed = false;
    int m_closeCode = -1;
    int m_pongs = 0;
};

// A fresh random-looking account token (43 base64url characters).
QByteArray newToken();
// A fresh owner id (uppercase UUID).
QString newOwnerId();

QJsonObject typed(const char* type, const QJsonValue& value);
QJsonObject record(const QString& type, const QString& name, const QJsonObject& fields);
QJsonObject saveBody(const QString& type, const QString& name, const QJsonObject& fields);

} // namespace vm::test
