#pragma once

#include "pairing/pairing_records.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/task.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <limits>
#include <optional>

namespace vm {

// A failure of the live room's socket: a socket error, or the close the other end sent.
class LiveRoomError : public Error {
public:
    using Error::Error;
    // The socket error the socket reported, else the close.
    static LiveRoomError fromSocket(const QWebSocket& socket,
                                    std::optional<QAbstractSocket::SocketError> socketError);
};

// Keeps this machine in the websocket room that only the two machines of one couple share.
// The room tells how many members are present ("here n") and passes a "ring" from one member
// to the other; the bell turns that into `partnerHere`, `onCheck` (check for news now) and
// short notes for the log (`onNote`). It is a fast path only: a failure never reaches the
// caller, and once started the bell reconnects by itself for as long as it lives. Its waits
// run on continuous time, which keeps counting while the machine sleeps.
// Main thread only.
class LiveBell : public QObject {
    Q_OBJECT
public:
    // The room's name is an HMAC of this label under the pair key: the same on every machine.
    static constexpr const char* roomLabel = "velmarin-live-room";
    static constexpr double connectedRetry = 2;    // after a connection that had connected
    static constexpr double firstBackoff = 2;      // doubled before the first wait: 4 s
    static constexpr double maxBackoff = 300;
    static constexpr double pingInterval = 30;
    static constexpr double pongTimeout = 10;
    // The reason of the service's close of a member left alone in the room for long (code 1000).
    static constexpr const char* aloneReason = "alone too long";

    // key: the 32-byte pair key; baseUrl: the room server's address without a path of its own.
    // Opens nothing.
    LiveBell(const QByteArray& key, Pairing::Role role, const QUrl& baseUrl,
             Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~LiveBell() override;

    // "<base>/v1/room/<64 lowercase hex>?me=inviter|joiner".
    static QUrl roomUrl(const QByteArray& key, Pairing::Role role, const QUrl& baseUrl);

    // The member count of a "here n" frame ("here " then an optional sign and decimal digits);
    // none for any other frame.
    static std::optional<qlonglong> hereCount(const QString& frame);

    // Starts the reconnect loop; does nothing the second time.
    void start();
    // Tells the partner to check now; only while the partner is here and a socket exists.
    void ring();

    bool partnerHere() const { return partnerHere_; }
    const QUrl& url() const { return url_; }
    // The current connection's socket, none between connections. Closing it (the couple state
    // does on wake) ends the connection; the bell reconnects 2 s later.
    QWebSocket* socket() const { return socket_; }

    std::function<void()> onCheck;
    std::function<void(const QString&)> onNote;

signals:
    void partnerHereChanged(bool here);
    // Internal: the current connection ended.
    void connectionEnded();

private:
    Task<void> reconnectLoop();
    Task<bool> connectOnce();
    Task<void> keepAlive(QPointer<QWebSocket> socket);
    void handleText(const QString& text);
    void endConnection();
    void setPartnerHere(bool here);
    void note(const QString& text);
    void check();

    Clock& clock_;
    QUrl url_;
    bool partnerHere_ = false;
    QPointer<QWebSocket> socket_;
    TaskHandle task_;
    ScopedTask keepAliveTask_;
    // Monotonic time of the latest pong, so a wall clock set back cannot fake a missing pong.
    double lastPong_ = -std::numeric_limits<double>::infinity();
    // The connection in progress.
    bool connected_ = false;
    bool ended_ = false;
    // The last connection was closed for being alone: joining again while still alone is no news,
    // so it checks nothing.
    bool rejoiningAlone_ = false;
    std::optional<QAbstractSocket::SocketError> socketError_;
};

} // namespace vm
