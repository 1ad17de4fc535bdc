#pragma once

#include "net/websocket.h"

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vm::cloud {

// The largest frame a room member may send; also the cap of a websocket refused after its
// handshake.
inline constexpr size_t kRoomFrameBytes = 1024;

// The room a websocket target names, or nothing: exactly /v1/room/<64 lowercase hex>?me=<side>,
// side 0 for the inviter and 1 for the joiner.
bool parseRoomTarget(std::string_view target, std::string* id, int* side);

// The live rooms of one loop. A room has two sides, the inviter and the joiner; each member is
// told "here N" whenever the count changes, and a "ring" from one side reaches the other, at up
// to a few per second. A newer socket of a side replaces the older one. Loop thread only.
class LiveRooms {
public:
    explicit LiveRooms(KeepAliveWheel& keepalive) : m_keepalive(keepalive) {}

    // Completes the websocket handshake of `socket` (on this loop) and puts it on its side of
    // the room.
    void open(tcp::socket socket, http::request<http::string_body> request, const std::string& id, int side,
              std::shared_ptr<ConnSlot> slot);

private:
    static constexpr int kRingsPerSecond = 5;
    struct Side {
        std::weak_ptr<WsConn> conn;
        // Per side, not per socket: a new socket of the same side inherits the bucket.
        double tokens = kRingsPerSecond;
        std::chrono::steady_clock::time_point refilled = std::chrono::steady_clock::now();
    };
    using Room = std::array<Side, 2>;
    using RoomNode = std::unordered_map<std::string, Room>::value_type;

    static int sideOf(const Room& room, const WsConn& conn);
    void announce(const Room& room);
    void join(const std::string& id, int side, const std::shared_ptr<WsConn>& conn);
    void leave(RoomNode& node, const WsConn& conn);
    void ring(Room& room, const WsConn& conn);

    KeepAliveWheel& m_keepalive;
    // Nodes stay put while the map grows, so a member's callbacks hold its room's address: two
    // pointers, which std::function keeps without allocating.
    std::unordered_map<std::string, Room> m_rooms;
};

} // namespace vm::cloud
