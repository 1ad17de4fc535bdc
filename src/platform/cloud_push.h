#pragma once

// The client end of velmarin-cloud's push channel: a websocket that stays open for the app's
// life, authenticated with the account token (in the handshake's Authorization header, never in
// the URL). Each push names the subscription that fired; the channel hands it on through
// pushed(). A lost or refused connection is opened again after a back-off on the injected clock:
// 2 s after a connection that had been accepted, else 4 s doubling up to 300 s. A ping every
// 30 s that gets no pong within 10 s counts as a lost connection.

#include "platform/clock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWebSocket;

namespace vm {

class CloudPushChannel : public QObject {
    Q_OBJECT
public:
    static constexpr double retryAfterReady = 2;
    static constexpr double firstRetry = 4;
    static constexpr double maxRetry = 300;
    static constexpr double pingInterval = 30;
    static constexpr double pongTimeout = 10;

    // What one text frame of the channel says; anything else is ignored.
    struct Frame {
        enum class Kind { other, ready, push };
        Kind kind = Kind::other;
        QString subscriptionId; // of a push
        bool badge = false;
    };
    static Frame parseFrame(const QString& text);

    // baseUrl: the service's http(s) address (cloudURL() in the app).
    CloudPushChannel(QUrl baseUrl, QString token, Clock& clock = Clock::system(),
                     QObject* parent = nullptr);
    // The address read again for every connection attempt (it may change while the app runs).
    CloudPushChannel(std::function<QUrl()> baseUrl, QString token, Clock& clock = Clock::system(),
                     QObject* parent = nullptr);
    ~CloudPushChannel() override;

    // Connects now and keeps connecting until stop().
    void start();
    void stop();
    // True once the service accepted the token on the current connection.
    bool isReady() const { return ready_; }
    // The delay before the next connection attempt (0 while connected or stopped).
    double pendingRetryDelay() const { return pendingDelay_; }

signals:
    void pushed(QString subscriptionId, bool badge);
    void readyChanged(bool ready);

private:
    void open();
    void onText(const QString& text);
    void onLost();
    void setReady(bool ready);
    void schedulePing();
    void cancelTimers();

    // The push address of a service base.
    static QUrl pushUrl(QUrl base);

    std::function<QUrl()> baseUrl_;
    QString token_;
    Clock& clock_;
    QWebSocket* socket_ = nullptr;
    bool running_ = false;
    bool ready_ = false;
    bool wasReady_ = false;    // the current attempt got as far as "ready"
    double failureDelay_ = 0;  // the last back-off after a refused attempt
    double pendingDelay_ = 0;
    Clock::TimerId retryTimer_ = 0;
    Clock::TimerId pingTimer_ = 0;
    Clock::TimerId pongTimer_ = 0;
};

} // namespace vm
