/*
 * Pairs up to two websockets under a room id and passes rings between them. The id and side come
 * from the target that parseRoomTarget checks; open runs the handshake, and join then puts the
 * socket on its side, sets its callbacks and announces the count. From there the socket's text
 * leads to ring and its closing to leave, which drops the room once both sides are gone. m_rooms
 * has no lock, so all of this relies on running on one thread.
 */
#include "net/rooms.h"

#include <algorithm>

namespace vm::cloud {

bool parseRoomTarget(std::string_view t, std::string* id, int* side) {
    constexpr std::string_view prefix = "/v1/room/";
    if (t.substr(0, prefix.size()) != prefix || t.size() < prefix.size() + 64)
        return false;
    const std::string_view hex = t.substr(prefix.size(), 64);
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    // The whole rest is compared, so an extra parameter fails. From here on both outputs are
    // written even when the result is false; `side` is then -1.
    const std::string_view query = t.substr(prefix.size() + 64);
    *side = query == "?me=inviter" ? 0 : query == "?me=joiner" ? 1 : -1;
    *id = std::string(hex);
    return *side >= 0;
}

void LiveRooms::open(tcp::socket socket, http::request<http::string_body> request, const std::string& id, int side,
                     std::shared_ptr<ConnSlot> slot) {
    auto conn = std::make_shared<WsConn>(std::move(socket), std::move(slot));
    // Rooms hold only weak pointers. join runs only after a successful handshake, so a failed one
    // never creates a room.
    conn->accept(std::move(request), kRoomFrameBytes, &m_keepalive, [this, conn, id, side] { join(id, side, conn); });
}

int LiveRooms::sideOf(const Room& room, const WsConn& conn) {
    for (int s = 0; s < 2; ++s)
        if (room[s].conn.lock().get() == &conn)
            return s;
    return -1;
}

// Tells the members how many they are; a member alone starts counting its time alone.
void LiveRooms::announce(const Room& room) {
    int present = 0;
    for (const Side& s : room)
        present += s.conn.expired() ? 0 : 1;
    const auto frame = std::make_shared<const std::string>("here " + std::to_string(present));
    for (const Side& s : room)
        if (auto c = s.conn.lock()) {
            c->setAlone(present < 2);
            c->send(frame);
        }
}

void LiveRooms::join(const std::string& id, int side, const std::shared_ptr<WsConn>& conn) {
    // An existing room is kept as it is, with the partner and this side's tokens.
    RoomNode& node = *m_rooms.try_emplace(id).first;
    Room& room = node.second;
    if (auto old = room[side].conn.lock()) {
        old->onClosed = nullptr; // a replaced socket does not count as leaving
        old->onText = nullptr;
        old->close(websocket::close_code::normal, "replaced");
    }
    room[side].conn = conn;
    RoomNode* at = &node;
    conn->onClosed = [this, at](WsConn& c) { leave(*at, c); };
    conn->onText = [this, at](WsConn& c, std::string_view text) {
        if (text == "ring")
            ring(at->second, c);
    };
    announce(room);
}

// The room outlives every member whose callbacks point at it: it goes only once both sides
// are empty, and a side is emptied only here or by replacing its member's callbacks.
void LiveRooms::leave(RoomNode& node, const WsConn& conn) {
    Room& room = node.second;
    // A socket that no longer holds a side gets -1 and changes nothing.
    const int side = sideOf(room, conn);
    if (side < 0)
        return;
    room[side].conn.reset();
    if (room[0].conn.expired() && room[1].conn.expired()) {
        // Erased by iterator, since the key lives in the node being freed; `node` and `room`
        // dangle afterwards, hence the return.
        m_rooms.erase(m_rooms.find(node.first));
        return;
    }
    announce(room);
}

void LiveRooms::ring(Room& room, const WsConn& conn) {
    const int side = sideOf(room, conn);
    if (side < 0)
        return;
    Side& me = room[side];
    const auto now = std::chrono::steady_clock::now();
    // From 0 tokens, 300 ms add 0.3 * 5 = 1.5; one ring leaves 0.5. The cap limits a burst after a
    // long pause to 5.
    me.tokens = std::min<double>(kRingsPerSecond, me.tokens + std::chrono::duration<double>(now - me.refilled).count() * kRingsPerSecond);
    me.refilled = now;
    // A ring over the rate is dropped without an answer. One sent without a partner still costs a
    // token.
    if (me.tokens < 1)
        return;
    me.tokens -= 1;
    if (auto other = room[1 - side].conn.lock())
        other->send(std::make_shared<const std::string>("ring"));
}

} // namespace vm::cloud
