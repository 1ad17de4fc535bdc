#pragma once

#include "errors.h"
#include "mail.h"
#include "push.h"
#include "room.h"
#include "settings.h"
#include "store.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace vm::cloud {

// The HTTP side of the service (records, subscriptions, account, invite mail, test faults) and
// the door to the two websocket services, all on one port.
class CloudServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    CloudServer(const Settings& settings, Store& store, QObject* parent = nullptr);

    // Listens on the configured address; the port it got, or 0 with an error text.
    quint16 start(QString* error);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray authorization;
        QByteArray body;
        QHostAddress remote;
        bool closeAfter = false;
        QPointer<QTcpSocket> socket;
    };

    void dispatch(const Request& r);
    void reply(const Request& r, int status, const QJsonObject& body, double retryAfter = 0);
    void fail(const Request& r, const Error& e);
    std::optional<QString> account(const Request& r);
    std::optional<QJsonObject> jsonBody(const Request& r);

    void getAccount(const Request& r);
    void saveRecord(const Request& r, bool createOnly);
    void fetchOne(const Request& r, const QString& name);
    void fetchMany(const Request& r);
    void query(const Request& r);
    void saveSubscription(const Request& r);
    void listSubscriptions(const Request& r);
    void invite(const Request& r);
    void armFaults(const Request& r);

    void notifySubscribers(const Record& record, bool created);
    void adoptWebSockets();

    Settings m_settings;
    Store& m_store;
    PushHub m_push;
    LiveRooms m_rooms;
    Mailer m_mailer;

    // Armed test faults (only with --test-faults).
    int m_faultCount = 0;
    std::optional<Error> m_faultError;
    int m_stallMs = 0;
};

} // namespace vm::cloud
