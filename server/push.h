#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <functional>

namespace vm::cloud {

// The push channels: websockets that an account keeps open to hear of matching saves.
class PushHub : public QObject {
    Q_OBJECT
public:
    // `registerAccount` is called for every account that authenticates a channel.
    explicit PushHub(std::function<void(const QString&)> registerAccount, QObject* parent = nullptr);

    // Takes over an upgraded socket; `authHeader` is its upgrade request's Authorization value.
    void adopt(QWebSocket* socket, const QByteArray& authHeader);
    void push(const QString& account, const QJsonObject& frame);
    int openChannels(const QString& account) const;

private:
    void authenticate(QWebSocket* socket, const std::optional<QString>& account);
    void reject(QWebSocket* socket);

    std::function<void(const QString&)> m_register;
    QMultiHash<QString, QPointer<QWebSocket>> m_channels;
};

} // namespace vm::cloud
