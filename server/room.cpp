/*
 * Seats up to two websockets per room, one for each side, and passes short text frames between
 * them. adopt checks the request and fills a seat; after that the socket's own signals drive ring,
 * leave and the pong bookkeeping. These handlers carry the room id, side and socket and look the
 * seat up again in m_rooms, since it may have been refilled or erased meanwhile. A timer pings the
 * members and drops silent ones through the same leave path.
 */
#include "room.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace vm::cloud {

namespace {
constexpr qint64 kMaxFrameBytes = 1024;
const char* const kSides[2] = {"inviter", "joiner"};
} // namespace

LiveRooms::LiveRooms(int keepaliveMs, QObject* parent) : QObject(parent) {
    m_keepalive.setInterval(keepaliveMs);
    connect(&m_keepalive, &QTimer::timeout, this, &LiveRooms::keepAlive);
    m_keepalive.start();
}

void LiveRooms::adopt(QWebSocket* socket) {
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);

    static const QRegularExpression path("\\A/v1/room/([0-9a-f]{64})\\z");
    const QUrl url = socket->requestUrl();
    const auto m = path.match(url.path(QUrl::FullyEncoded));
    const QUrlQuery query(url);
    const QString me = query.queryItemValue("me", QUrl::FullyEncoded);
    const int side = me == "inviter" ? 0 : me == "joiner" ? 1 : -1;
    // Must come before m_rooms[roomId], which would create an entry for a malformed id. Exactly
    // one query item is allowed, so ?me=joiner&x=1 is refused.
    if (!m.hasMatch() || side < 0 || query.queryItems().size() != 1) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "not a room");
        return;
    }
    const QString roomId = m.captured(1);
    Room& room = m_rooms[roomId];
    Member& member = room[side];
    if (QWebSocket* old = member.socket) {
        // A newer socket of the same side wins; the old one must not count as leaving.
        disconnect(old, nullptr, this, nullptr);
        // With its signals still connected, a disconnected raised by this close would find old in
        // its seat, and leave could erase the room that the references above point into. Only
        // connections to this object were cut, so old still deletes itself.
        old->close(QWebSocketProtocol::CloseCodeNormal, "replaced");
    }
    member = Member{};
    member.socket = socket;
    member.ringClock.start();
    qInfo("room %s: %s joined", qPrintable(shortId(roomId)), kSides[side]);

    connect(socket, &QWebSocket::textMessageReceived, this, [this, roomId, side, socket](const QString& text) {
        if (text == QLatin1String("ring"))
            ring(roomId, side, socket);
    });
    connect(socket, &QWebSocket::pong, this, [this, roomId, side, socket] {
        auto it = m_rooms.find(roomId);
        if (it != m_rooms.end() && (*it)[side].socket == socket)
            (*it)[side].awaitingPong = false;
    });
    connect(socket, &QWebSocket::disconnected, this, [this, roomId, side, socket] { leave(roomId, side, socket); });
    announce(room);
}

void LiveRooms::leave(const QString& roomId, int side, QWebSocket* socket) {
    auto it = m_rooms.find(roomId);
    if (it == m_rooms.end() || (*it)[side].socket != socket)
        return;
    (*it)[side] = Member{};
    qInfo("room %s: %s left", qPrintable(shortId(roomId)), kSides[side]);
    // An emptied room is erased, so announce after a departure has exactly one member left to
    // tell.
    if (!(*it)[0].socket && !(*it)[1].socket) {
        m_rooms.erase(it);
        return;
    }
    announce(*it);
}

void LiveRooms::ring(const QString& roomId, int side, QWebSocket* socket) {
    auto it = m_rooms.find(roomId);
    if (it == m_rooms.end() || (*it)[side].socket != socket)
        return;
    Member& me = (*it)[side];
    // Token bucket: a burst of a few rings passes, a flood is dropped.
    me.ringTokens = std::min<double>(kRingsPerSecond,
                                     me.ringTokens + me.ringClock.restart() / 1000.0 * kRingsPerSecond);
    // From an empty bucket, a ring after 100 ms finds 0.5 tokens and is dropped, but the half is
    // kept, so another 100 ms later reaches 1 and passes.
    if (me.ringTokens < 1)
        return;
    me.ringTokens -= 1;
    if (QWebSocket* other = (*it)[1 - side].socket)
        other->sendTextMessage(QStringLiteral("ring"));
}

void LiveRooms::announce(const Room& room) {
    const int present = (room[0].socket ? 1 : 0) + (room[1].socket ? 1 : 0);
    const QString frame = QStringLiteral("here %1").arg(present);
    for (const Member& m : room)
        if (m.socket)
            m.socket->sendTextMessage(frame);
}

void LiveRooms::keepAlive() {
    // Gathered first and aborted after the loops, because leave may erase from m_rooms while it is
    // being iterated.
    QList<QWebSocket*> dead;
    for (Room& room : m_rooms) {
        for (Member& m : room) {
            if (!m.socket)
                continue;
            if (m.awaitingPong) {
                dead.append(m.socket);
                continue;
            }
            m.awaitingPong = true;
            m.socket->ping();
        }
    }
    // A member that let a whole interval pass without a pong is gone; aborting the socket emits
    // disconnected, which announces the departure to the other side.
    for (QWebSocket* s : dead) {
        s->close(QWebSocketProtocol::CloseCodeGoingAway, "no answer to keep-alive");
        s->abort();
    }
}

} // namespace vm::cloud
