/*
 * Plays the server side of HTTP by hand over loopback sockets to pin down how HttpConnections
 * reuses, replaces and drops its connections. A test sends a request, waits until its bytes have
 * reached the hand-driven peer, writes raw answer bytes back and then checks the reply. The
 * connection index is the main evidence: a second request arriving at index 0 shows reuse, one
 * arriving at index 1 shows a new connection. Client and server share one thread, so nothing moves
 * unless a wait turns the event loop.
 */
#include "platform/http_connections.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vm;
using vm::test::pumpUntil;

namespace {

// A loopback service driven by hand: it records what each connection was sent and answers only
// when told, in whatever pieces the test writes.
class HandServer {
public:
    // Port 0 lets the system pick a free port, which url() reads back. The readyRead handler
    // captures the index rather than a reference into the vectors, because a later connection can
    // reallocate them. peers_ and received_ grow together, so one index fits both.
    HandServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = server_.nextPendingConnection()) {
                const size_t index = peers_.size();
                peers_.emplace_back(peer);
                received_.emplace_back();
                QObject::connect(peer, &QTcpSocket::readyRead, [this, index] { received_[index] += peers_[index]->readAll(); });
            }
        });
    }
    // The port is filled in before the path, so a "%20" inside the path is never taken for a place
    // marker by a later arg().
    QUrl url(const QString& path = QStringLiteral("/v1/thing")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    size_t connections() const { return peers_.size(); }
    // Waits until connection `i` has sent `requests` whole requests (heads ending in a blank line).
    bool waitForRequests(size_t i, int requests) {
        // The count runs over the connection's whole life, so the second request on a kept
        // connection is awaited with 2. A request body must not hold a blank line itself, or it
        // would count as another head. The bounds check allows waiting for a connection that has
        // not arrived yet.
        return pumpUntil([&] { return i < received_.size() && received_[i].count("\r\n\r\n") >= requests; });
    }
    // No bounds check: wait for the connection first. The reference lasts only until another
    // connection grows the vector.
    QByteArray& received(size_t i) { return received_[i]; }
    QTcpSocket* peer(size_t i) { return peers_[i]; }

private:
    QTcpServer server_;
    // The sockets belong to server_ as its children; these pointers only watch them.
    std::vector<QPointer<QTcpSocket>> peers_;
    std::vector<QByteArray> received_;
};

struct Answer {
    // Owned here. The tests declare their HttpConnections before the Answer, so the reply is
    // destroyed first.
    std::unique_ptr<QNetworkReply> reply;
    bool waitFinished() { return pumpUntil([&] { return reply->isFinished(); }); }
    // Gives 0 when no status was ever received, so tests for a missing status check the
    // attribute's validity instead.
    int status() const { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
};

Answer get(HttpConnections& http, const QUrl& url, const QByteArray& method = "GET", const QByteArray& body = {}) {
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer abc");
    return Answer{std::unique_ptr<QNetworkReply>(http.send(request, method, body))};
}

// The body {"a":1} is exactly the 7 bytes announced, and nothing asks to close, so the connection
// stays usable after this answer.
const QByteArray kOk = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}";

} // namespace

TEST(HttpConnectionsTest, RequestsFollowEachOtherOnOneKeptConnection) {
    HandServer server;
    HttpConnections http;
    const std::vector<std::pair<QByteArray, QByteArray>> requests{
        {"GET", {}}, {"POST", R"({"recordNames":["x"]})"}, {"POST", {}}};
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& [method, body] = requests[i];
        SCOPED_TRACE(method.toStdString() + " " + body.toStdString());
        Answer answer = get(http, server.url(QStringLiteral("/v1/records/a%20b?x=1")), method, body);
        // The index stays 0 while the expected count rises to 1, 2 and 3, so a request sent on
        // another connection would fail here.
        ASSERT_TRUE(server.waitForRequests(0, int(i) + 1));
        // received(0) still holds the earlier requests; the last request line marks where the
        // current one begins.
        const QByteArray sent = server.received(0).mid(server.received(0).lastIndexOf(method + " /v1/"));
        EXPECT_TRUE(sent.startsWith(method + " /v1/records/a%20b?x=1 HTTP/1.1\r\n")) << sent.toStdString();
        EXPECT_TRUE(sent.contains("\r\nHost: 127.0.0.1:")) << sent.toStdString();
        EXPECT_TRUE(sent.contains("\r\nAuthorization: Bearer abc\r\n"));
        // A body goes with its length; so does an empty POST (the service wants one).
        EXPECT_EQ(sent.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"), method == "POST");
        // Nothing may follow the body, since stray bytes would be read as the start of the next
        // request on this connection.
        EXPECT_TRUE(sent.endsWith("\r\n\r\n" + body));

        server.peer(0)->write(kOk);
        ASSERT_TRUE(answer.waitFinished());
        EXPECT_EQ(answer.reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(answer.status(), 200);
        EXPECT_EQ(answer.reply->rawHeader("Content-Type"), "application/json");
        EXPECT_EQ(answer.reply->readAll(), "{\"a\":1}");
    }
    // Counted on both sides: what the server accepted and what the client says it opened.
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_EQ(http.connectionsOpened(), 1u);
}

TEST(HttpConnectionsTest, EveryFramingOfAnAnswerGivesItsWholeBody) {
    struct Case {
        const char* name;
        QList<QByteArray> pieces; // written one at a time, each after the last was taken
        QByteArray body;
        int status;
        bool keeps; // the connection serves the next request
    };
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n";
    // The chunked case cuts inside a chunk: "5;x=y" announces five bytes, of which "hel" comes in
    // one piece and "lo" in the next; six more make the 11 bytes of "hello world". The trailer
    // after the zero chunk has to be consumed too, or it would spoil the next answer. HTTP/1.0
    // closes by default, so that case does not keep its connection.
    const std::vector<Case> cases{
        {"length, a byte at a time", [&] {
             QList<QByteArray> bytes;
             // Single bytes split the status line, the header names and each CR from its LF.
             for (char ch : head + "hello world")
                 bytes << QByteArray(1, ch);
             return bytes;
         }(), "hello world", 200, true},
        {"chunked with an extension and a trailer",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhel", "lo\r\n6\r\n world\r\n", "0\r\nX-T: 1\r\n\r\n"},
         "hello world", 200, true},
        {"interim answer first", {"HTTP/1.1 100 Continue\r\n\r\n", head + "hello world"}, "hello world", 200, true},
        {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, "", 204, true},
        {"an error status with its body", {"HTTP/1.1 409 Conflict\r\nContent-Length: 2\r\n\r\n{}"}, "{}", 409, true},
        {"asked to close", {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 11\r\n\r\nhello world"},
         "hello world", 200, false},
        {"an old server's answer", {"HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nhello world"}, "hello world", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandServer server;
        HttpConnections http;
        Answer answer = get(http, server.url());
        ASSERT_TRUE(server.waitForRequests(0, 1));
        for (const QByteArray& piece : c.pieces) {
            server.peer(0)->write(piece);
            ASSERT_TRUE(pumpUntil([&] { return server.peer(0)->bytesToWrite() == 0; }));
            QCoreApplication::processEvents(); // most often taken apart from the next piece
        }
        ASSERT_TRUE(answer.waitFinished());
        EXPECT_EQ(answer.reply->error(), QNetworkReply::NoError) << answer.reply->errorString().toStdString();
        EXPECT_EQ(answer.status(), c.status);
        EXPECT_EQ(answer.reply->readAll(), c.body);

        Answer next = get(http, server.url());
        // A kept connection shows two heads at index 0; a closed one leaves the next request as
        // the first at index 1. That request is never answered, as only where it lands matters.
        ASSERT_TRUE(server.waitForRequests(c.keeps ? 0 : 1, c.keeps ? 2 : 1));
        EXPECT_EQ(server.connections(), c.keeps ? 1u : 2u);
    }
}

TEST(HttpConnectionsTest, AnAnswerWithoutALengthEndsWithItsConnection) {
    HandServer server;
    HttpConnections http;
    Answer answer = get(http, server.url());
    ASSERT_TRUE(server.waitForRequests(0, 1));
    server.peer(0)->write("HTTP/1.1 200 OK\r\n\r\nhello ");
    // The 6 bytes of "hello " must be readable before the end is known, so the body is passed on
    // as it comes.
    ASSERT_TRUE(pumpUntil([&] { return answer.reply->bytesAvailable() == 6; }));
    EXPECT_FALSE(answer.reply->isFinished());
    server.peer(0)->write("world");
    // disconnectFromHost() sends what is still buffered before closing, so "world" arrives ahead
    // of the close that ends the body.
    server.peer(0)->disconnectFromHost();
    ASSERT_TRUE(answer.waitFinished());
    EXPECT_EQ(answer.reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(answer.reply->readAll(), "hello world");
}

TEST(HttpConnectionsTest, OnlyARequestNobodyAnsweredIsSentAgainOnANewConnection) {
    HandServer server;
    HttpConnections http;
    Answer first = get(http, server.url());
    ASSERT_TRUE(server.waitForRequests(0, 1));
    server.peer(0)->write(kOk);
    ASSERT_TRUE(first.waitFinished());

    // The service closes the kept connection as the next request is sent (the client has not yet
    // seen the close): the request goes again on a new connection and is answered there.
    server.peer(0)->abort();
    Answer second = get(http, server.url(), "POST", "{}");
    ASSERT_TRUE(server.waitForRequests(1, 1));
    // The repeated request has to carry its body again, not just its head.
    EXPECT_TRUE(server.received(1).endsWith("\r\n\r\n{}"));
    server.peer(1)->write(kOk);
    ASSERT_TRUE(second.waitFinished());
    EXPECT_EQ(second.reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(second.status(), 200);

    // An answer cut off part-way is a failure, never sent again.
    Answer third = get(http, server.url());
    // This is the second request on connection 1, kept since the previous answer.
    ASSERT_TRUE(server.waitForRequests(1, 2));
    server.peer(1)->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
    ASSERT_TRUE(pumpUntil([&] { return server.peer(1)->bytesToWrite() == 0; }));
    server.peer(1)->disconnectFromHost();
    ASSERT_TRUE(third.waitFinished());
    // With a length announced, a close after 4 of 100 bytes is an error, unlike the close that
    // ends an answer without a length.
    EXPECT_EQ(third.reply->error(), QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(server.connections(), 2u);
}

TEST(HttpConnectionsTest, AbortedOrBrokenAnswersFailAndTheirConnectionIsNotReused) {
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"aborted mid-answer", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n"},
    };
    for (const auto& [name, written] : cases) {
        SCOPED_TRACE(name);
        HandServer server;
        HttpConnections http;
        Answer answer = get(http, server.url());
        ASSERT_TRUE(server.waitForRequests(0, 1));
        server.peer(0)->write(written);
        const bool aborting = written.startsWith("HTTP");
        if (aborting) {
            // Waits for the 4 bytes of "part", so that the abort falls inside the body and not
            // before the head was read.
            ASSERT_TRUE(pumpUntil([&] { return answer.reply->bytesAvailable() == 4; }));
            answer.reply->abort();
        }
        ASSERT_TRUE(answer.waitFinished());
        EXPECT_EQ(answer.reply->error(),
                  aborting ? QNetworkReply::OperationCanceledError : QNetworkReply::ProtocolFailure);
        if (!aborting)
            EXPECT_FALSE(answer.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());

        Answer next = get(http, server.url());
        // The first connection may still have bytes of the old answer on it, so the next request
        // must arrive at index 1.
        ASSERT_TRUE(server.waitForRequests(1, 1));
        EXPECT_EQ(http.connectionsOpened(), 2u);
    }
}

TEST(HttpConnectionsTest, NothingListeningFailsAtOnceWithoutAStatus) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    // Listening and closing again yields a port number that nobody listens on, so the connection
    // attempt is refused rather than left to time out.
    probe.close();
    HttpConnections http;
    Answer answer = get(http, QUrl(QStringLiteral("http://127.0.0.1:%1/v1/account").arg(port)));
    ASSERT_TRUE(answer.waitFinished());
    EXPECT_EQ(answer.reply->error(), QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(answer.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
}
