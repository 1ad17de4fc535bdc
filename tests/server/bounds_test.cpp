#include "support/cloud_fixture.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTcpSocket>

namespace vm::test {
namespace {

// A raw connection: what a hostile client sends is not what a well-made client library allows.
class Raw {
public:
    // `from`: another loopback address to send from, as another client would.
    explicit Raw(quint16 port, const QHostAddress& from = {}) {
        if (!from.isNull())
            m_socket.bind(from);
        m_socket.connectToHost("127.0.0.1", port);
        m_connected = m_socket.waitForConnected(kWaitMs);
    }
    bool connected() const { return m_connected; }
    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // Everything the server sends until it closes the connection (bounded).
    QByteArray untilClosed() {
        QByteArray got;
        while (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.waitForReadyRead(kWaitMs))
            got += m_socket.readAll();
        return got + m_socket.readAll();
    }
    bool closed() {
        untilClosed();
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }
    qint64 unsent() const { return m_socket.bytesToWrite(); }
    // Opens a websocket to `path` and says nothing more; false when the service refused it.
    bool upgrade(const QByteArray& path) {
        send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray got;
        while (!got.contains("\r\n\r\n") && m_socket.waitForReadyRead(kWaitMs))
            got += m_socket.readAll();
        return got.startsWith("HTTP/1.1 101");
    }

private:
    QTcpSocket m_socket;
    bool m_connected = false;
};

class Bounds : public CloudTest {
protected:
    QStringList serviceArgs() const override {
        return {"--header-timeout-ms", "300", "--idle-timeout-ms", "300", "--body-timeout-ms", "500",
                "--max-connections-per-address", "40", "--mails-per-address", "2"};
    }
    QByteArray request(const QByteArray& head) const {
        return head + "Host: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    }
    QByteArray token = newToken();
};

TEST_F(Bounds, OversizedOrSlowRequestsAreRefusedWithoutReadingThem) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* status; // the answer's status line start; empty: closed without one
    };
    const Case cases[] = {
        {"declared 2^40 bytes", request("POST /v1/records/save HTTP/1.1\r\nContent-Length: 1099511627776\r\n"),
         "HTTP/1.1 413"},
        {"a header that never ends", "GET /v1/account HTTP/1.1\r\nHost: 127.0.0.1\r\n", ""},
        {"a body that never ends", request("POST /v1/records/save HTTP/1.1\r\nContent-Length: 100\r\n") + "{", ""},
        {"an idle connection", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raw raw(cloud->port());
        ASSERT_TRUE(raw.connected());
        raw.send(c.bytes);
        const QByteArray got = raw.untilClosed();
        EXPECT_TRUE(got.startsWith(c.status)) << got.left(200).toStdString();
        EXPECT_TRUE(raw.closed());
    }
    EXPECT_EQ(http->get("/v1/account", token).status, 200);
}

// What these pin is the body limit, not the body time: the time is generous, so that 32 MiB
// arrive in time on a loaded machine.
class BodyLimit : public Bounds {
protected:
    QStringList serviceArgs() const override { return {"--body-timeout-ms", "60000"}; }
};

TEST_F(BodyLimit, AChunkedBodyIsCutAtTheLimit) {
    Raw raw(cloud->port());
    ASSERT_TRUE(raw.connected());
    raw.send(request("POST /v1/records/save HTTP/1.1\r\nTransfer-Encoding: chunked\r\n") + "2000000\r\n" +
             QByteArray(0x2000000, 'a') + "\r\n10\r\n");
    const QByteArray got = raw.untilClosed();
    EXPECT_TRUE(got.startsWith("HTTP/1.1 413")) << got.left(200).toStdString();
    EXPECT_TRUE(raw.closed());
    EXPECT_EQ(http->get("/v1/account", token).status, 200);
}

// After its 413 a client that goes on sending is read only a little longer (so the answer is not
// lost to a reset), then cut off: it does not get to keep the connection and our reads for as
// long as it sends.
TEST_F(BodyLimit, ARefusedSenderIsCutOffWhileItKeepsSending) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", cloud->port());
    ASSERT_TRUE(socket.waitForConnected(kWaitMs));
    socket.write(request("POST /v1/records/save HTTP/1.1\r\nContent-Length: 1099511627776\r\n"));
    QByteArray got;
    while (!got.contains("\r\n\r\n") && socket.waitForReadyRead(kWaitMs))
        got += socket.readAll();
    ASSERT_TRUE(got.startsWith("HTTP/1.1 413")) << got.left(200).toStdString();

    const QByteArray block(64 * 1024, 'x');
    constexpr qint64 enough = 256ll * 1024 * 1024;
    qint64 sent = 0;
    while (socket.state() == QAbstractSocket::ConnectedState && sent < enough) {
        if (socket.bytesToWrite() < 1024 * 1024) {
            socket.write(block);
            sent += block.size();
        }
        socket.waitForBytesWritten(kWaitMs);
    }
    EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState) << sent << " bytes sent and still connected";
    EXPECT_LT(sent, enough);
}

// Bodies are capped one by one and, while they arrive, in total: many connections each sending a
// body under the limit don't get to hold all the memory.
class BodyBudget : public Bounds {
protected:
    QStringList serviceArgs() const override { return {"--max-body-buffer-mb", "1", "--body-timeout-ms", "3000"}; }
    QByteArray partOfABody() const {
        return request("POST /v1/records/save HTTP/1.1\r\nContent-Length: 900000\r\n") + QByteArray(700 * 1024, 'a');
    }
};

TEST_F(BodyBudget, BodiesPastTheTotalAreRefusedForNowAndTheirBytesComeBack) {
    // Two bodies, each all but its end, don't fit together: whichever passes the total is told to
    // come back (both, when both grow past it at the same moment); a body not refused waits for
    // the rest of it until its time is up.
    Raw first(cloud->port()), second(cloud->port());
    first.send(partOfABody());
    second.send(partOfABody());
    const QByteArray answers[] = {first.untilClosed(), second.untilClosed()};
    int refused = 0;
    for (const QByteArray& a : answers) {
        refused += a.startsWith("HTTP/1.1 503") && a.contains("\"code\":6") && a.contains("Retry-After");
        EXPECT_TRUE(a.isEmpty() || a.startsWith("HTTP/1.1 503")) << a.left(200).toStdString();
    }
    EXPECT_GE(refused, 1);

    // Both gone, their bytes are free again: a body nearly the size of the budget is read.
    Raw third(cloud->port());
    third.send(request("POST /v1/records/save HTTP/1.1\r\nContent-Length: 900000\r\n") + QByteArray(900000, 'a'));
    const QByteArray got = third.untilClosed();
    EXPECT_TRUE(got.startsWith("HTTP/1.1 400")) << got.left(200).toStdString();
}

// Bodies arriving faster than the service reads them (here past a budget of 1 MiB/s): the client
// addresses take turns, so one address streaming endless bodies on many connections gets no more
// of the reading than another address sending one request.
class SharedReading : public Bounds {
protected:
    QStringList serviceArgs() const override { return {"--body-read-mb-per-s", "1", "--body-timeout-ms", "60000"}; }
};

TEST_F(SharedReading, AnAddressStreamingBodiesGetsNoMoreTurnsThanAnother) {
    std::vector<std::unique_ptr<Raw>> streams;
    constexpr int kStreams = 8;
    constexpr qint64 kQueued = 16 << 20; // each: a chunk of 16 MiB, under the body limit
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(std::make_unique<Raw>(cloud->port(), QHostAddress("127.0.0.2")));
        streams.back()->send(request("POST /v1/records/save HTTP/1.1\r\nTransfer-Encoding: chunked\r\n") +
                             "1000000\r\n" + QByteArray(kQueued, 'a'));
    }
    // Read in turns with the streams, this 1 MiB body takes a few seconds; a turn per
    // connection would take over 9.
    const HttpReply reply = http->postRaw("/v1/records/save", QByteArray(1 << 20, 'a'), token, 3 * kWaitMs);
    EXPECT_EQ(reply.status, 400); // read to its end, then found to be no JSON
    // Meanwhile the streams were held back to their share: most of them has not gone yet.
    qint64 unsent = 0;
    for (const auto& s : streams)
        unsent += s->unsent();
    EXPECT_GT(unsent, kStreams * kQueued / 2);
}

// Connection caps; every test client comes from 127.0.0.1.
template <int Total, int PerAddress>
class Crowd : public CloudTest {
protected:
    QStringList serviceArgs() const override {
        return {"--max-connections", QString::number(Total), "--max-connections-per-address", QString::number(PerAddress)};
    }
    std::vector<std::unique_ptr<Raw>> hold(int n) {
        std::vector<std::unique_ptr<Raw>> held;
        for (int i = 0; i < n; ++i)
            held.push_back(std::make_unique<Raw>(cloud->port()));
        return held;
    }
};
using FullService = Crowd<20, 100>;
using CrowdedAddress = Crowd<1000, 20>;

TEST_F(FullService, DropsItsOldestIdleConnectionForANewcomer) {
    auto held = hold(20);
    EXPECT_EQ(http->get("/v1/account", newToken()).status, 200);
    EXPECT_TRUE(held.front()->closed());
}

TEST_F(CrowdedAddress, GetsNoMoreThanItsShare) {
    auto held = hold(20);
    Raw over(cloud->port());
    EXPECT_TRUE(over.closed());
}

// A small machine: the descriptors run out long before the configured caps. Idle connections
// are still dropped for newcomers instead of every accept failing.
class FewDescriptors : public ::testing::Test {
protected:
    void SetUp() override {
        cloud = std::make_unique<CloudProcess>(CloudProcess::Options{{}, {}, 15000, true, 300});
        ASSERT_TRUE(cloud->start()) << cloud->errorText().toStdString();
    }
    std::unique_ptr<CloudProcess> cloud;
};

TEST_F(FewDescriptors, IdleConnectionsMakeRoomBeforeTheyRunOut) {
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 320; ++i)
        held.push_back(std::make_unique<Raw>(cloud->port()));
    Http http(cloud->httpBase());
    EXPECT_EQ(http.get("/v1/account", newToken()).status, 200);
    EXPECT_TRUE(held.front()->closed());
}

// One address opening lone room sockets, more than the descriptors allow in all, each in a room
// of its own. No token is needed for that, and room sockets are never idle, so neither the
// idle keep-alive rule nor a per-address cap above the total stops it.
QByteArray loneRoom() {
    return "/v1/room/" + QCryptographicHash::hash(newToken(), QCryptographicHash::Sha256).toHex() + "?me=inviter";
}

class RoomFlood : public ::testing::Test {
protected:
    // Two loops: the descriptors kept for other uses, and so the total, do not depend on the machine.
    virtual QStringList serviceArgs() const { return {"--keepalive-ms", "60000", "--threads", "2"}; }
    void SetUp() override {
        cloud = std::make_unique<CloudProcess>(CloudProcess::Options{serviceArgs(), {}, 15000, true, 600});
        ASSERT_TRUE(cloud->start()) << cloud->errorText().toStdString();
    }
    // How many of `n` room sockets from 127.0.0.2 the service took.
    int flood(int n) {
        int taken = 0;
        for (int i = 0; i < n; ++i) {
            attacker.push_back(std::make_unique<Raw>(cloud->port(), QHostAddress("127.0.0.2")));
            taken += attacker.back()->upgrade(loneRoom());
        }
        return taken;
    }
    // A couple from 127.0.0.1 in their room, and an HTTP request of theirs.
    void expectACoupleIsServed() {
        const QString room = QString::fromLatin1(loneRoom()).section('?', 0, 0);
        ASSERT_TRUE(inviter.open(cloud->wsBase() + room + "?me=inviter"));
        ASSERT_TRUE(joiner.open(cloud->wsBase() + room + "?me=joiner"));
        EXPECT_TRUE(inviter.waitFor([](const QString& f) { return f == "here 2"; }));
        EXPECT_EQ(Http(cloud->httpBase()).get("/v1/account", newToken()).status, 200);
    }
    std::unique_ptr<CloudProcess> cloud;
    std::vector<std::unique_ptr<Raw>> attacker;
    WsClient inviter, joiner;
};

TEST_F(RoomFlood, OneAddressGetsOnlyPartOfThePlaces) {
    const int tried = 600; // more than the 600 descriptors allow
    const int taken = flood(tried);
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, tried / 2);
    expectACoupleIsServed();
}

// Several addresses together (here one allowed every place) fill the service: the address
// holding the most gives way, oldest first, and the others keep what they have.
class RoomFloodWithoutCap : public RoomFlood {
protected:
    QStringList serviceArgs() const override { return RoomFlood::serviceArgs() << "--max-connections-per-address" << "100000"; }
};

TEST_F(RoomFloodWithoutCap, TheBiggestHolderGivesWayOldestFirst) {
    flood(600);
    expectACoupleIsServed();
    const int more = flood(100);
    EXPECT_EQ(more, 100);
    EXPECT_TRUE(inviter.isOpen());
    EXPECT_TRUE(joiner.isOpen());
    inviter.send("ring");
    EXPECT_TRUE(joiner.waitFor([](const QString& f) { return f == "ring"; }));
    EXPECT_TRUE(attacker.front()->closed()); // long gone: the oldest went first
}

TEST_F(Bounds, BadValuesAreRefusedNotRounded) {
    const auto raw = [&](const QByteArray& value) {
        return http->postRaw("/v1/records/save",
                             R"({"record":{"recordType":"T","recordName":"v-1","fields":{"f":)" + value + "}}}", token);
    };
    for (const char* bad : {R"({"type":"int64","value":1e3})", R"({"type":"int64","value":9223372036854775808})",
                            R"({"type":"int64","value":2.0})", R"({"type":"string","value":"\ud800"})",
                            R"({"type":"string","value":"\udc00\ud800"})", "{\"type\":\"string\",\"value\":\"\xed\xa0\x80\"}",
                            "{\"type\":\"string\",\"value\":\"\xff\"}"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(raw(bad).code(), 12);
    }
    EXPECT_EQ(fetch(token, "v-1").status, 404);
    EXPECT_EQ(raw(R"({"type":"int64","value":-9223372036854775808})").status, 200);
    EXPECT_EQ(raw(R"({"type":"string","value":"\ud83d\ude00"})").status, 200);

    // Numbers above 2^53 are kept exactly: the value saved finds its record, its neighbour not.
    for (const char* type : {"int64", "date", "double"}) {
        SCOPED_TRACE(type);
        const QByteArray v = QByteArray(type) == "int64" ? "9007199254740993" : "1.2345678901234567e+300";
        const QByteArray name = QByteArray("big-") + type;
        ASSERT_EQ(http->postRaw("/v1/records/save", R"({"record":{"recordType":"Big","recordName":")" + name +
                                                         R"(","fields":{"n":{"type":")" + type + R"(","value":)" + v + "}}}}",
                                token).status, 200);
        const auto query = [&](const QByteArray& value) {
            return http->postRaw("/v1/records/query", R"({"recordType":"Big","filter":{"field":"n","value":{"type":")" +
                                                          QByteArray(type) + R"(","value":)" + value + "}}}", token)
                .json.value("records").toArray();
        };
        const QJsonArray found = query(v);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].toObject().value("recordName").toString(), QString::fromLatin1(name));
        EXPECT_TRUE(query(QByteArray(type) == "int64" ? "9007199254740992" : "1.2345678901234568e+300").isEmpty());
    }
}

TEST_F(Bounds, BatchesAndSubscriptionsAreCapped) {
    ASSERT_EQ(save(token, "T", "once-1", {{"a", typed("string", "x")}}).status, 200);
    EXPECT_EQ(http->post("/v1/records/fetch", {{"recordNames", QJsonArray{"once-1", "once-1"}}}, token).code(), 12);
    EXPECT_EQ(http->post("/v1/records/fetch", {{"recordNames", QJsonArray{"once-1"}}}, token).status, 200);

    const auto subscribe = [&](const QString& id, const QString& value) {
        return http->post("/v1/subscriptions",
                          {{"subscription", QJsonObject{{"subscriptionId", id}, {"recordType", "T"},
                                                        {"filter", QJsonObject{{"field", "a"}, {"value", typed("string", value)}}}}}},
                          token);
    };
    EXPECT_EQ(subscribe("huge", QString(2000, 'x')).code(), 12);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(subscribe(QString("s%1").arg(i), "x").status, 200);
    EXPECT_EQ(subscribe("one-too-many", "x").code(), 12);
    EXPECT_EQ(subscribe("s3", "y").status, 200); // replacing one of its own still works
    EXPECT_EQ(http->get("/v1/subscriptions", token).json.value("subscriptions").toArray().size(), 64);
}

TEST_F(Bounds, InviteMailsAreLimitedPerAddressWhateverTheToken) {
    const auto send = [&](const QByteArray& t, const QString& to) {
        return http->post("/v1/invite", {{"to", to}, {"name", "Sam"}, {"code", "K7MPQ2"}, {"lang", "en"}, {"beta", false}}, t);
    };
    EXPECT_EQ(send(newToken(), "a@example.org").status, 200);
    EXPECT_EQ(send(newToken(), "b@example.org").status, 200);
    const HttpReply third = send(newToken(), "c@example.org"); // a fresh token does not help
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.code(), 7);
}

TEST_F(Bounds, OversizedWebsocketFramesCloseTheSocket) {
    const QString room = QString::fromLatin1(QCryptographicHash::hash(newToken(), QCryptographicHash::Sha256).toHex());
    WsClient a, b;
    ASSERT_TRUE(a.open(cloud->wsBase() + "/v1/room/" + room + "?me=inviter"));
    ASSERT_TRUE(b.open(cloud->wsBase() + "/v1/room/" + room + "?me=joiner"));
    ASSERT_TRUE(b.waitFor([](const QString& f) { return f == "here 2"; }));
    a.send(QString(64 * 1024, 'x'));
    EXPECT_TRUE(a.waitForClose());
    EXPECT_EQ(a.closeCode(), 1009);
    ASSERT_TRUE(b.waitFor([](const QString& f) { return f == "here 1"; }));
}

TEST_F(Bounds, TheRingLimitHoldsPerSideAcrossNewSockets) {
    const QString room = QString::fromLatin1(QCryptographicHash::hash(newToken(), QCryptographicHash::Sha256).toHex());
    WsClient joiner;
    ASSERT_TRUE(joiner.open(cloud->wsBase() + "/v1/room/" + room + "?me=joiner"));
    for (int i = 0; i < 6; ++i) {
        WsClient inviter;
        ASSERT_TRUE(inviter.open(cloud->wsBase() + "/v1/room/" + room + "?me=inviter"));
        ASSERT_TRUE(inviter.waitForFrames(1));
        for (int k = 0; k < 5; ++k)
            inviter.send("ring");
        ASSERT_TRUE(inviter.barrier());
    }
    ASSERT_TRUE(joiner.barrier());
    EXPECT_LE(joiner.frames.count("ring"), 10); // 30 sent over six sockets within a moment
}

} // namespace
} // namespace vm::test
