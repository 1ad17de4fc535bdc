#include "mailbox/live_bell.h"
#include "testing/platform/virtual_clock.h"
#include "cloud_process/cloud_process.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <cstring>
#include <memory>
#include <vector>

// Readable failure messages.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vm {
namespace {

// A websocket room on loopback that the test drives frame by frame: it answers the upgrade,
// sends what the test says, records what the client sends, and can refuse, drop or ignore.
class FakeRoom {
public:
    enum class Mode {
        accept, // upgrade, then send `hello`
        refuse, // drop the TCP connection before the upgrade
        silent, // upgrade, then ignore everything, close frames included
    };

    Mode mode = Mode::accept;
    QStringList hello{QStringLiteral("here 1")};
    bool answerPings = true;

    int attempts = 0;
    int pings = 0;
    QStringList received;
    std::vector<int> closeCodes;
    QString lastTarget;

    FakeRoom() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (auto* socket = server_.nextPendingConnection())
                accept(socket);
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort())); }

    void send(const QString& text) { sendFrame(0x1, text.toUtf8()); }
    void sendBinary(const QByteArray& bytes) { sendFrame(0x2, bytes); }
    // Ends the latest connection without a close handshake.
    void drop() {
        if (peer_)
            peer_->abort();
    }

private:
    void accept(QTcpSocket* socket) {
        ++attempts;
        if (mode == Mode::refuse) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        peer_ = socket;
        auto buffer = std::make_shared<QByteArray>();
        auto upgraded = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, upgraded] {
            buffer->append(socket->readAll());
            if (!*upgraded) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                upgrade(socket, buffer->left(end));
                buffer->remove(0, end + 4);
                *upgraded = true;
            }
            readFrames(socket, *buffer);
        });
    }

    void upgrade(QTcpSocket* socket, const QByteArray& request) {
        const QList<QByteArray> lines = request.split('\n');
        lastTarget = QString::fromLatin1(lines.value(0).split(' ').value(1));
        QByteArray key;
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(int(std::strlen("sec-websocket-key:"))).trimmed();
        }
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        // The first frames travel in the same write as the answer, as a real room's may.
        QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                            "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                            accept + "\r\n\r\n";
        if (mode == Mode::accept) {
            for (const QString& frame : hello)
                answer += encodeFrame(0x1, frame.toUtf8());
        }
        socket->write(answer);
    }

    // Client frames are masked; this room never sees fragmented ones.
    void readFrames(QTcpSocket* socket, QByteArray& buffer) {
        for (;;) {
            if (buffer.size() < 2)
                return;
            const int opcode = quint8(buffer[0]) & 0x0F;
            qsizetype length = quint8(buffer[1]) & 0x7F;
            qsizetype at = 2;
            if (length == 126) {
                if (buffer.size() < 4)
                    return;
                length = (quint8(buffer[2]) << 8) | quint8(buffer[3]);
                at = 4;
            }
            if (buffer.size() < at + 4 + length)
                return;
            const QByteArray mask = buffer.mid(at, 4);
            QByteArray payload = buffer.mid(at + 4, length);
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ mask[i % 4]);
            buffer.remove(0, at + 4 + length);
            if (mode == Mode::silent)
                continue;
            if (opcode == 0x1) {
                received << QString::fromUtf8(payload);
            } else if (opcode == 0x9) {
                ++pings;
                if (answerPings)
                    writeFrame(socket, 0xA, payload);
            } else if (opcode == 0x8) {
                closeCodes.push_back(payload.size() >= 2 ? (quint8(payload[0]) << 8) | quint8(payload[1]) : 0);
                writeFrame(socket, 0x8, payload.left(2));
                socket->disconnectFromHost();
                return;
            }
        }
    }

    void sendFrame(int opcode, const QByteArray& payload) {
        if (peer_)
            writeFrame(peer_, opcode, payload);
    }

    static void writeFrame(QTcpSocket* socket, int opcode, const QByteArray& payload) {
        socket->write(encodeFrame(opcode, payload));
    }

    static QByteArray encodeFrame(int opcode, const QByteArray& payload) {
        QByteArray frame;
        frame.append(char(0x80 | opcode));
        if (payload.size() < 126) {
            frame.append(char(payload.size()));
        } else {
            frame.append(char(126));
            frame.append(char(payload.size() >> 8));
            frame.append(char(payload.size() & 0xFF));
        }
        return frame + payload;
    }

    QTcpServer server_;
    QPointer<QTcpSocket> peer_;
};

const QByteArray pairKey(32, '\x01');

// A bell on a virtual clock, with its notes and checks counted.
struct Bell {
    explicit Bell(const QUrl& base, Pairing::Role role = Pairing::Role::inviter)
        : bell(std::make_unique<LiveBell>(pairKey, role, base, clock)) {
        bell->onNote = [this](const QString& note) { notes << note; };
        bell->onCheck = [this] { ++checks; };
    }
    bool waitForNotes(qsizetype count) { return QTest::qWaitFor([&] { return notes.size() >= count; }, 5000); }

    VirtualClock clock;
    std::unique_ptr<LiveBell> bell;
    QStringList notes;
    int checks = 0;
};

TEST(LiveBell, RoomAddressIsTheKeyedLabelUnderTheBaseWithTheSide) {
    ASSERT_EQ(std::strlen(LiveBell::roomLabel), 18u);
    // Both machines must compute the same room forever: pin one address.
    EXPECT_EQ(LiveBell::roomUrl(QByteArray(32, '\0'), Pairing::Role::inviter, QUrl("ws://127.0.0.1:8787")),
              QUrl("ws://127.0.0.1:8787/v1/room/"
                   "e68adb3500844207d83d2da5d5faeadedecaf5322e64f69241ac9d90272fe2ac?me=inviter"));

    const QString roomId = QString::fromLatin1(
        QMessageAuthenticationCode::hash(LiveBell::roomLabel, pairKey, QCryptographicHash::Sha256).toHex());
    const struct {
        const char* base;
        Pairing::Role role;
        QString expected;
    } cases[] = {
        {"ws://127.0.0.1:8787", Pairing::Role::inviter, "ws://127.0.0.1:8787/v1/room/" + roomId + "?me=inviter"},
        {"ws://127.0.0.1:8787/", Pairing::Role::joiner, "ws://127.0.0.1:8787/v1/room/" + roomId + "?me=joiner"},
        {"wss://live.example/base", Pairing::Role::joiner, "wss://live.example/base/v1/room/" + roomId + "?me=joiner"},
    };
    for (const auto& c : cases) {
        LiveBell bell(pairKey, c.role, QUrl(c.base));
        EXPECT_EQ(bell.url().toString(), c.expected) << c.base;
        EXPECT_FALSE(bell.partnerHere());
        EXPECT_EQ(bell.socket(), nullptr); // opens nothing until started
    }
    EXPECT_NE(LiveBell::roomUrl(QByteArray(32, '\x02'), Pairing::Role::inviter, QUrl("ws://h")),
              LiveBell::roomUrl(pairKey, Pairing::Role::inviter, QUrl("ws://h")));
}

TEST(LiveBell, FramesBecomePresenceChecksAndNotes) {
    const QString binary = QStringLiteral("\x01binary");
    const struct {
        const char* name;
        QStringList frames;
        QStringList notes;
        int checks;
        bool partnerHere;
    } cases[] = {
        {"alone", {"here 1"}, {"connected"}, 1, false},
        {"partner", {"here 2"}, {"connected", "partner here too"}, 1, true},
        {"partner comes and goes",
         {"here 2", "here 2", "here 1"},
         {"connected", "partner here too", "partner left"},
         3,
         false},
        {"signed counts", {"here +2", "here -1"}, {"connected", "partner here too", "partner left"}, 2, false},
        {"ring", {"ring"}, {"rung: checking now"}, 1, false},
        {"malformed frames change nothing",
         {"here", "here ", "here x", "here 2 ", "here  2", " here 2", "Here 2", "here 2.0", "here +",
          "here 99999999999999999999", "ringing", "RING", binary, "ring"},
         {"rung: checking now"},
         1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRoom room;
        room.hello.clear();
        Bell b(room.url());
        bool here = false;
        QObject::connect(b.bell.get(), &LiveBell::partnerHereChanged, [&](bool h) { here = h; });
        b.bell->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.bell->socket() && b.bell->socket()->state() == QAbstractSocket::ConnectedState; }, 5000));
        for (const QString& frame : c.frames) {
            if (frame == binary)
                room.sendBinary(frame.toUtf8());
            else
                room.send(frame);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.checks >= c.checks; }, 5000));
        EXPECT_EQ(b.notes, c.notes);
        EXPECT_EQ(b.checks, c.checks);
        EXPECT_EQ(b.bell->partnerHere(), c.partnerHere);
        EXPECT_EQ(here, c.partnerHere);
        // The end of the connection: only a valid "here" made it a connection that connected.
        room.drop();
        ASSERT_TRUE(b.waitForNotes(c.notes.size() + 1));
        EXPECT_TRUE(b.notes.last().startsWith(c.notes.contains("connected") ? "disconnected: " : "couldn't connect: "))
            << b.notes.last().toStdString();
        EXPECT_FALSE(b.bell->partnerHere());
        EXPECT_EQ(b.bell->socket(), nullptr);
        EXPECT_EQ(b.checks, c.checks); // the end itself asks for no check
    }
}

TEST(LiveBell, RingsOnlyWhileThePartnerIsHere) {
    FakeRoom room;
    Bell b(room.url(), Pairing::Role::joiner);
    b.bell->ring(); // not started: nothing to ring on
    b.bell->start();
    ASSERT_TRUE(b.waitForNotes(1));
    EXPECT_TRUE(room.lastTarget.endsWith("?me=joiner"));
    b.bell->ring(); // alone in the room
    room.send("here 2");
    ASSERT_TRUE(b.waitForNotes(2));
    b.bell->ring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !room.received.isEmpty(); }, 5000));
    room.send("here 1");
    ASSERT_TRUE(b.waitForNotes(3));
    b.bell->ring();
    room.send("ring"); // a round trip, so any stray frame of ours would have arrived
    ASSERT_TRUE(b.waitForNotes(4));
    EXPECT_EQ(room.received, QStringList{"ring"});
}

TEST(LiveBell, ReconnectsAfterTwoSecondsOrAfterADoublingBackOff) {
    FakeRoom room;
    room.mode = FakeRoom::Mode::refuse;
    Bell b(room.url());
    b.bell->start();
    b.bell->start(); // a second start changes nothing
    ASSERT_TRUE(b.waitForNotes(1));
    EXPECT_TRUE(b.notes.last().startsWith("couldn't connect: ")) << b.notes.last().toStdString();

    // Waits the next attempt must come after; each attempt is refused and noted. The waits
    // count time the machine spends asleep.
    auto expectAttemptAfter = [&](double wait, bool asleep = false) {
        const qsizetype before = b.notes.size();
        auto pass = [&](double seconds) {
            if (asleep) {
                b.clock.sleepMachine(seconds);
                b.clock.runDue();
            } else {
                b.clock.advance(seconds);
            }
        };
        pass(wait - 0.25);
        EXPECT_EQ(b.bell->socket(), nullptr) << "too early: " << wait;
        pass(0.25);
        EXPECT_NE(b.bell->socket(), nullptr) << "not after " << wait << (asleep ? " asleep" : "");
        EXPECT_TRUE(b.waitForNotes(before + 1));
    };
    const std::pair<double, bool> series[] = {{4, false},   {8, false},   {16, true},
                                              {32, false},  {64, false},  {128, false},
                                              {256, false}, {300, true},  {300, false}};
    for (const auto& [wait, asleep] : series)
        expectAttemptAfter(wait, asleep);
    EXPECT_EQ(room.attempts, 10);

    room.mode = FakeRoom::Mode::accept;
    expectAttemptAfter(300);
    EXPECT_EQ(b.notes.last(), "connected");
    EXPECT_EQ(b.checks, 1);

    // A connection that had connected is followed by an attempt 2 s later.
    const qsizetype connectedNotes = b.notes.size();
    room.drop();
    ASSERT_TRUE(b.waitForNotes(connectedNotes + 1));
    EXPECT_TRUE(b.notes.last().startsWith("disconnected: ")) << b.notes.last().toStdString();
    expectAttemptAfter(2);
    EXPECT_EQ(b.notes.last(), "connected");

    // Closing the socket (as on wake) is a disconnection like any other.
    const qsizetype before = b.notes.size();
    b.bell->socket()->close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(b.waitForNotes(before + 1));
    EXPECT_TRUE(b.notes.last().startsWith("disconnected: ")) << b.notes.last().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !room.closeCodes.empty(); }, 5000));
    EXPECT_EQ(room.closeCodes, std::vector<int>{1001});

    // ... and a failure after it starts the series again.
    room.mode = FakeRoom::Mode::refuse;
    expectAttemptAfter(2);
    EXPECT_TRUE(b.notes.last().startsWith("couldn't connect: "));
    expectAttemptAfter(4);
    expectAttemptAfter(8);

    // A bell that goes away leaves nothing behind on the clock.
    const qsizetype notes = b.notes.size();
    b.bell.reset();
    b.clock.advance(1000);
    EXPECT_EQ(b.clock.pendingTimers(), 0u);
    EXPECT_EQ(b.notes.size(), notes);
}

TEST(LiveBell, KeepAlivePingsEveryThirtySecondsAndClosesWithoutAPong) {
    FakeRoom room;
    room.hello = {"here 2"};
    Bell b(room.url());
    b.bell->start();
    ASSERT_TRUE(b.waitForNotes(2));
    int pongs = 0;
    QObject::connect(b.bell->socket(), &QWebSocket::pong, [&] { ++pongs; });

    // Answered pings keep the connection.
    for (int round = 1; round <= 2; ++round) {
        b.clock.advance(30);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pongs == round; }, 5000));
        b.clock.advance(10);
        EXPECT_EQ(b.notes.size(), 2);
    }
    EXPECT_EQ(room.pings, 2);

    // A ping without a pong closes the socket 10 s later with 1001 (going away). The interval
    // counts time the machine spends asleep.
    room.answerPings = false;
    b.clock.sleepMachine(30);
    b.clock.runDue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.pings == 3; }, 5000));
    b.clock.advance(9.75);
    EXPECT_EQ(b.notes.size(), 2);
    b.clock.advance(0.25);
    ASSERT_TRUE(b.waitForNotes(4));
    EXPECT_EQ(b.notes[2], "no answer to keep-alive");
    EXPECT_TRUE(b.notes[3].startsWith("disconnected: ")) << b.notes[3].toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !room.closeCodes.empty(); }, 5000));
    EXPECT_EQ(room.closeCodes, std::vector<int>{1001});
    EXPECT_FALSE(b.bell->partnerHere());
}

TEST(LiveBell, ASilentRoomIsLeftEvenWhenItIgnoresTheClose) {
    FakeRoom room;
    room.mode = FakeRoom::Mode::silent;
    Bell b(room.url());
    b.bell->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.bell->socket() && b.bell->socket()->state() == QAbstractSocket::ConnectedState; }, 5000));
    b.clock.advance(40);
    ASSERT_TRUE(b.waitForNotes(2));
    EXPECT_EQ(b.notes[0], "no answer to keep-alive");
    EXPECT_TRUE(b.notes[1].startsWith("couldn't connect: ")) << b.notes[1].toStdString();
    b.clock.advance(4);
    EXPECT_NE(b.bell->socket(), nullptr);
}

// A connection that never came up is noted with the socket's own error, and tried again after
// the back-off: also an address whose scheme the socket refuses.
TEST(LiveBell, CouldntConnectNamesTheSocketErrorAndRetries) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const struct {
        const char* what;
        QUrl base;
        QString note;
    } cases[] = {
        {"nobody listens", QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(closedPort)),
         "couldn't connect: QAbstractSocket 0: Connection refused"},
        {"a scheme the socket refuses", QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)),
         "couldn't connect: QAbstractSocket 10: Unsupported WebSocket scheme: http"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Bell b(k.base);
        b.bell->start();
        ASSERT_TRUE(b.waitForNotes(1));
        EXPECT_EQ(b.notes, QStringList{k.note});
        EXPECT_EQ(b.bell->socket(), nullptr);
        b.clock.advance(4);
        ASSERT_TRUE(b.waitForNotes(2));
        EXPECT_EQ(b.notes, (QStringList{k.note, k.note}));
    }
}

} // namespace
} // namespace vm

namespace vm {
namespace {

// The real service closes a member left alone (here after 2 s instead of an hour): the bell
// logs one line and joins again, and the rejoin, still alone, asks for no sync; the partner's
// arrival afterwards is news as ever.
TEST(LiveBell, AloneInTheRealServicesRoomItRejoinsQuietlyWithoutACheck) {
    test::CloudProcess::Options options;
    options.showLog = false;
    options.extraArgs = {"--keepalive-ms", "1000", "--room-alone-timeout-ms", "2000"};
    test::CloudProcess cloud(options);
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    Bell a(QUrl(cloud.wsBase()));
    a.bell->start();
    ASSERT_TRUE(a.waitForNotes(1));
    EXPECT_EQ(a.notes, QStringList{"connected"});
    EXPECT_EQ(a.checks, 1);

    const QString alone = QStringLiteral("closed while alone in the room; joining again");
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return a.notes.count(alone) == round; }, 10000)) << a.notes.join('|').toStdString();
        EXPECT_EQ(a.bell->socket(), nullptr);
        a.clock.advance(LiveBell::connectedRetry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return a.bell->socket() && a.bell->socket()->isValid(); }, 5000));
    }
    // Joined again twice, and the room said "here 1" each time: no note, no check.
    QTest::qWait(100);
    EXPECT_EQ(a.notes, (QStringList{"connected", alone, alone}));
    EXPECT_EQ(a.checks, 1);

    Bell b(QUrl(cloud.wsBase()), Pairing::Role::joiner);
    b.bell->start();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!a.bell->socket())
            a.clock.advance(LiveBell::connectedRetry); // closed alone once more before the partner came
        return a.notes.contains("partner here too");
    }, 10000)) << a.notes.join('|').toStdString();
    EXPECT_EQ(a.checks, 2);
    EXPECT_TRUE(a.bell->partnerHere());
}

} // namespace
} // namespace vm
