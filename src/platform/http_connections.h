#pragma once

// HTTP/1.1 requests over connections kept open between them, on the calling thread.
//
// Qt's network access manager runs HTTP on a thread of its own and reads each answer's status
// line and headers a byte per system call: a small request costs two threads a dozen wakeups and
// about a hundred calls. Here a request is written to an idle kept connection (or a new one) and
// its answer is read from the socket's buffer as it arrives, so a check of the service costs a
// write and a read or two. The replies are QNetworkReply objects that behave as Qt's do for what
// their callers use: finished(), readyRead(), uploadProgress(), abort(), the status and reason
// attributes, raw headers, error() and errorString().
//
// A connection is reused only after a complete answer that did not ask to close it. A request
// that fails on a reused connection before any of its answer arrived (the service closed the idle
// connection as it was sent) is sent once more on a new connection, as browsers do; any other
// failure is the reply's.

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QTcpSocket;

namespace vm {

class HttpConnections : public QObject {
    Q_OBJECT
public:
    explicit HttpConnections(QObject* parent = nullptr);
    ~HttpConnections() override;

    // Sends `method` to the request's URL (http or https) with `body` and its headers. The caller
    // owns the reply; deleting it before it finished abandons its connection.
    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body);

    // Whether connections to non-loopback hosts go through the application's proxy (loopback
    // never does).
    void setUsesProxy(bool uses) { usesProxy_ = uses; }

    // How many connections were opened so far (for tests and benchmarks).
    quint64 connectionsOpened() const { return opened_; }
    // Idle connections kept open at most per host.
    static constexpr int keptPerHost = 4;

private:
    class Reply;
    struct Connection;
    friend class Reply;

    void start(Reply* reply, bool allowReuse);
    Connection* idleConnection(const QString& key);
    Connection* openConnection(const QUrl& url);
    void write(Connection* c);
    void onReadable(Connection* c);
    void onFailed(Connection* c);
    void finishAnswer(Connection* c, bool keep);
    void detach(Reply* reply);
    void drop(Connection* c);
    void keep(Connection* c);

    std::shared_ptr<Connection> held(Connection* c) const;

    std::vector<std::shared_ptr<Connection>> connections_;
    quint64 opened_ = 0;
    bool usesProxy_ = true;
};

} // namespace vm
