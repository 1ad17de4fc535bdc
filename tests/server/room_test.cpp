#include "support/cloud_fixture.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

namespace vm::test {
namespace {

class Room : public CloudTest {
protected:
    QStringList serviceArgs() const override { return {"--keepalive-ms", "100"}; }
    QString roomUrl(const QString& side) const { return cloud->wsBase() + "/v1/room/" + roomId + "?me=" + side; }
    QString roomId = QString::fromLatin1(QCryptographicHash::hash(newToken(), QCryptographicHash::Sha256).toHex());
};

TEST_F(Room, MembersHearTheCountAndAReplacedSideCountsOnce) {
    WsClient inviter, joiner, inviter2;
    ASSERT_TRUE(inviter.open(roomUrl("inviter")));
    ASSERT_TRUE(inviter.waitForFrames(1));
    EXPECT_EQ(inviter.frames, QStringList{"here 1"});

    ASSERT_TRUE(joiner.open(roomUrl("joiner")));
    ASSERT_TRUE(joiner.waitForFrames(1));
    ASSERT_TRUE(inviter.waitForFrames(2));
    EXPECT_EQ(joiner.frames, QStringList{"here 2"});
    EXPECT_EQ(inviter.frames.last(), "here 2");

    // A newer inviter socket replaces the old one; the count stays 2.
    ASSERT_TRUE(inviter2.open(roomUrl("inviter")));
    ASSERT_TRUE(inviter2.waitForFrames(1));
    EXPECT_EQ(inviter2.frames, QStringList{"here 2"});
    EXPECT_TRUE(inviter.waitForClose());
    ASSERT_TRUE(joiner.waitForFrames(2));
    EXPECT_EQ(joiner.frames.last(), "here 2");

    // A ring reaches the other side only, and the replaced socket hears nothing more.
    joiner.send("ring");
    ASSERT_TRUE(inviter2.waitForFrames(2));
    EXPECT_EQ(inviter2.frames.last(), "ring");
    ASSERT_TRUE(joiner.barrier());
    EXPECT_FALSE(joiner.frames.contains("ring"));
    EXPECT_EQ(inviter.frames.size(), 2);

    inviter2.send("RING");
    inviter2.send("ring ");
    ASSERT_TRUE(inviter2.barrier());
    ASSERT_TRUE(joiner.barrier());
    EXPECT_FALSE(joiner.frames.contains("RING"));
    EXPECT_FALSE(joiner.frames.contains("ring "));
}

TEST_F(Room, ARingFloodIsCutToAFewPerSecond) {
    WsClient a, b;
    ASSERT_TRUE(a.open(roomUrl("inviter")));
    ASSERT_TRUE(b.open(roomUrl("joiner")));
    ASSERT_TRUE(a.waitFor([](const QString& f) { return f == "here 2"; }));
    for (int i = 0; i < 30; ++i)
        a.send("ring");
    ASSERT_TRUE(a.barrier()); // the server has handled all 30
    ASSERT_TRUE(b.barrier()); // and b has everything the server sent before
    const auto rings = b.frames.count("ring");
    EXPECT_GE(rings, 1);
    EXPECT_LE(rings, 8);
}

TEST_F(Room, ALeavingOrSilentMemberIsDroppedAndTheOtherHearsIt) {
    WsClient joiner;
    ASSERT_TRUE(joiner.open(roomUrl("joiner")));
    {
        WsClient inviter;
        ASSERT_TRUE(inviter.open(roomUrl("inviter")));
        ASSERT_TRUE(joiner.waitFor([](const QString& f) { return f == "here 2"; }));
    }
    ASSERT_TRUE(joiner.waitForFrames(3));
    EXPECT_EQ(joiner.frames.last(), "here 1");

    // A member whose connection went silent: a raw handshake, then it never reads or answers pings.
    QTcpSocket silent;
    silent.connectToHost("127.0.0.1", cloud->port());
    ASSERT_TRUE(silent.waitForConnected(kWaitMs));
    silent.write("GET /v1/room/" + roomId.toLatin1() + "?me=inviter HTTP/1.1\r\n"
                 "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(silent.waitForReadyRead(kWaitMs));
    ASSERT_TRUE(silent.readAll().startsWith("HTTP/1.1 101"));
    ASSERT_TRUE(joiner.waitForFrames(4));
    EXPECT_EQ(joiner.frames.last(), "here 2");
    ASSERT_TRUE(joiner.waitForFrames(5));
    EXPECT_EQ(joiner.frames.last(), "here 1");
    EXPECT_TRUE(joiner.isOpen()); // the live member answers pings and stays
}

// A member that stops answering pings is told why before it is cut off: close code 1001.
TEST_F(Room, ASilentMemberIsToldItIsGoingAway) {
    WsClient joiner;
    ASSERT_TRUE(joiner.open(roomUrl("joiner")));
    QTcpSocket silent; // answers nothing; what it is sent waits in its socket until read below
    silent.connectToHost("127.0.0.1", cloud->port());
    ASSERT_TRUE(silent.waitForConnected(kWaitMs));
    silent.write("GET /v1/room/" + roomId.toLatin1() + "?me=inviter HTTP/1.1\r\n"
                 "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(silent.waitForBytesWritten(kWaitMs));
    ASSERT_TRUE(joiner.waitForFrames(3)); // here 1, here 2, and here 1 once the silent one is dropped
    EXPECT_EQ(joiner.frames.last(), "here 1");

    QByteArray got;
    while (silent.state() == QAbstractSocket::ConnectedState && silent.waitForReadyRead(kWaitMs))
        got += silent.readAll();
    got += silent.readAll();
    ASSERT_TRUE(got.startsWith("HTTP/1.1 101"));
    // The server's last frame: a close (0x88) of two bytes, code 1001 (0x03e9), no reason.
    EXPECT_TRUE(got.endsWith(QByteArray::fromHex("880203e9"))) << got.right(16).toHex().toStdString();
}

// A member whose partner does not come is closed after a while; a member with its partner stays.
class LonelyRoom : public Room {
protected:
    QStringList serviceArgs() const override { return {"--keepalive-ms", "100", "--room-alone-timeout-ms", "400"}; }
};

TEST_F(LonelyRoom, AMemberAloneTooLongIsClosedAndAPairStays) {
    WsClient lone, inviter;
    auto joiner = std::make_unique<WsClient>();
    const QString otherRoom = QString::fromLatin1(QCryptographicHash::hash(newToken(), QCryptographicHash::Sha256).toHex());
    ASSERT_TRUE(inviter.open(roomUrl("inviter")));
    ASSERT_TRUE(joiner->open(roomUrl("joiner")));
    ASSERT_TRUE(lone.open(cloud->wsBase() + "/v1/room/" + otherRoom + "?me=inviter"));
    ASSERT_TRUE(lone.waitForClose());
    EXPECT_EQ(lone.closeCode(), 1000);
    // The pair has been there as long, and their time alone before the joiner came does not count.
    EXPECT_TRUE(inviter.isOpen());
    EXPECT_TRUE(joiner->isOpen());
    joiner->send("ring");
    ASSERT_TRUE(inviter.waitFor([](const QString& f) { return f == "ring"; }));
    joiner.reset();
    ASSERT_TRUE(inviter.waitForFrames(4)); // here 1, here 2, ring, here 1
    EXPECT_EQ(inviter.frames.last(), "here 1");
    EXPECT_TRUE(inviter.waitForClose()); // alone again: its time starts over and runs out
    EXPECT_EQ(inviter.closeCode(), 1000);
}

// Both members of many rooms hang up at once: each leaving member makes the service tell the
// other "here 1" just as that one leaves too, so frames are still being written to sockets whose
// reads have failed. The service must stay up (under AddressSanitizer: without touching freed
// frames).
class QuietRoom : public Room {
protected:
    // The raw members below answer no pings; they must stay until they hang up.
    QStringList serviceArgs() const override { return {"--keepalive-ms", "60000"}; }
};

TEST_F(QuietRoom, MembersLeavingTogetherWhileFramesAreWrittenToThem) {
    constexpr int rooms = 150;
    std::vector<std::unique_ptr<QTcpSocket>> members;
    for (int r = 0; r < rooms; ++r) {
        const QByteArray id = QCryptographicHash::hash(newToken(), QCryptographicHash::Sha256).toHex();
        for (const char* side : {"inviter", "joiner"}) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost("127.0.0.1", cloud->port());
            ASSERT_TRUE(s->waitForConnected(kWaitMs));
            s->write("GET /v1/room/" + id + "?me=" + side + " HTTP/1.1\r\n"
                     "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
            ASSERT_TRUE(s->waitForBytesWritten(kWaitMs));
            members.push_back(std::move(s));
        }
        // The joiner's "here 2" is the last frame either member gets while both stay.
        QByteArray heard;
        while (!heard.contains("here 2") && members.back()->waitForReadyRead(kWaitMs))
            heard += members.back()->readAll();
        ASSERT_TRUE(heard.contains("here 2")) << r << ": " << heard.toStdString();
    }
    for (auto& m : members)
        m->abort();
    members.clear();

    WsClient a, b;
    ASSERT_TRUE(a.open(roomUrl("inviter")));
    ASSERT_TRUE(b.open(roomUrl("joiner")));
    EXPECT_TRUE(a.waitFor([](const QString& f) { return f == "here 2"; }));
    EXPECT_EQ(http->get("/v1/account", newToken()).status, 200);
}

TEST_F(Room, MalformedRoomsAreRefusedBeforeAnyFrame) {
    const QString id = roomId;
    const QString bad[] = {
        "/v1/room/" + id.toUpper() + "?me=inviter",
        "/v1/room/" + id.left(63) + "?me=inviter",
        "/v1/room/" + id + "?me=partner",
        "/v1/room/" + id,
        "/v1/room/" + id + "/x?me=joiner",
        "/v1/room/" + id + "?me=joiner&me=inviter",
        "/v1/elsewhere",
    };
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        WsClient ws;
        ws.open(cloud->wsBase() + path);
        EXPECT_TRUE(ws.waitForClose());
        EXPECT_TRUE(ws.frames.isEmpty());
        EXPECT_EQ(ws.closeCode(), 1008);
    }
}

} // namespace
} // namespace vm::test
