#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <array>

namespace vm::cloud {

// The live rooms: two members at most (one per side) per 64-hex room id; tells every member how
// many sides are present and passes rings from one side to the other.
class LiveRooms : public QObject {
    Q_OBJECT
public:
    explicit LiveRooms(int keepaliveMs, QObject* parent = nullptr);

    // Takes over an upgraded socket whose request path is /v1/room/...; closes it with 1008 when
    // the room id or side is malformed.
    void adopt(QWebSocket* socket);

    static constexpr int kRingsPerSecond = 5;

private:
    struct Member {
        QPointer<QWebSocket> socket;
        bool awaitingPong = false;
        double ringTokens = kRingsPerSecond;
        QElapsedTimer ringClock;
    };
    using Room = std::array<Member, 2>; // inviter, joiner

    void leave(const QString& roomId, int side, QWebSocket* socket);
    void ring(const QString& roomId, int side, QWebSocket* socket);
    void announce(const Room& room);
    void keepAlive();
    static QString shortId(const QString& roomId) { return roomId.left(8) + "…"; }

    QHash<QString, Room> m_rooms;
    QTimer m_keepalive;
};

} // namespace vm::cloud
