#pragma once

#include "net/body_turns.h"
#include "net/connection_limits.h"
#include "net/http.h"
#include "net/push_channels.h"
#include "net/rooms.h"
#include "net/websocket.h"
#include "settings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vm::cloud {

class Api;

// One thread's io_context with the websockets' keep-alive and the live rooms it holds.
struct EventLoop {
    EventLoop(std::chrono::milliseconds roomKeepalive, std::chrono::milliseconds pushKeepalive, uint32_t roomAloneTurns)
        : roomPings(io, roomKeepalive, roomAloneTurns), pushPings(io, pushKeepalive, 0), rooms(roomPings.wheel) {}

    asio::io_context io{1};
    KeepAlivePings roomPings, pushPings;
    LiveRooms rooms;
};

// The network core: one io_context per thread; one acceptor hands sockets to the loops in turn.
// Rooms live on the loop chosen by their id, so a ring never crosses threads.
class Network {
public:
    Network(const Settings& settings, Api& api, PushHub& push);
    ~Network();

    // Listens; the port it got, or 0 with an error text.
    quint16 listen(std::string* error);
    void start();
    void stop();

    EventLoop& loopOfRoom(const std::string& roomId) {
        return *m_loops[std::hash<std::string>{}(roomId) % m_loops.size()];
    }

private:
    friend class HttpSession;
    void accept();
    void adopt(EventLoop& loop, tcp::socket socket);

    const Settings& m_settings;
    Api& m_api;
    PushHub& m_push;
    std::vector<std::unique_ptr<EventLoop>> m_loops;
    std::vector<std::thread> m_threads;
    std::unique_ptr<tcp::acceptor> m_acceptor;
    std::unique_ptr<asio::steady_timer> m_acceptPause;
    std::shared_ptr<ConnectionLimits> m_limits;
    std::unique_ptr<BodyTurns> m_bodyTurns; // after the loops: it holds a timer of the first
    size_t m_next = 0;
};

} // namespace vm::cloud
