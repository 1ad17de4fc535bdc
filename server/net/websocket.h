#pragma once

#include "net/connection_limits.h"
#include "net/http.h"
#include "net/keepalive_wheel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vm::cloud {

// One websocket after its handshake. Every call is safe from any thread; the callbacks run on
// the socket's own loop.
class WsConn : public std::enable_shared_from_this<WsConn>, private KeepAliveWheel::Member, public Evictable {
public:
    using Frame = std::shared_ptr<const std::string>;
    WsConn(tcp::socket socket, std::shared_ptr<ConnSlot> slot);

    void send(Frame text);
    void close(websocket::close_code code, std::string reason); // after queued frames
    asio::any_io_executor executor() { return m_ws.get_executor(); }

    // Both get the connection, so that owners can keep their captures small enough for
    // std::function to hold without an allocation per socket.
    std::function<void(WsConn&, std::string_view)> onText;
    std::function<void(WsConn&)> onClosed;

    // Completes the handshake, then calls `opened`, joins `keepalive` (the loop's wheel, which
    // pings it once per revolution) and starts reading.
    void accept(http::request<http::string_body> request, size_t maxFrame, KeepAliveWheel* keepalive,
                std::function<void()> opened);

    // A keep-alive turn: drops a member silent since the last one (close code 1001), else pings
    // it; closes one that has been alone for `aloneTurns` turns (0: never).
    void keepAlive(uint32_t aloneTurns);
    // Whether the member waits alone (a room member without its partner): see keepAlive.
    void setAlone(bool alone);
    void evict() override;
    static WsConn& of(KeepAliveWheel::Member& m) { return static_cast<WsConn&>(m); }

private:
    void read();
    void writeNext();
    void finish();
    void dropQueue();

    // A plain socket underneath; Beast's own timer only bounds the opening and closing
    // handshakes, while keep-alive is the loop's wheel, so an idle member costs only what it must.
    websocket::stream<tcp::socket> m_ws;
    // The message being read. A room's "ring" fits the string's inline bytes, so an idle member
    // holds no read buffer; longer messages grow it up to the frame cap, and it shrinks back.
    std::string m_msg;
    size_t m_msgSize = 0;
    // Frames waiting for the socket, from m_outHead on: no allocation while nothing is queued.
    std::vector<Frame> m_out;
    size_t m_outHead = 0;
    std::unique_ptr<websocket::close_reason> m_closing; // set once closing: 130 bytes not every socket needs
    std::shared_ptr<ConnSlot> m_slot; // holds the connection's place in the limits
    KeepAliveWheel* m_wheel = nullptr;
    uint32_t m_maxFrame = 0;
    uint32_t m_aloneTurns = 0; // keep-alive turns spent alone so far
    bool m_alone = false;
    bool m_closed = false;
    bool m_writing = false;
    bool m_heard = true;    // anything from the peer since the last keep-alive turn
    bool m_pingDue = false; // a keep-alive ping waits for the write in progress
};

// The keep-alive of one loop's websockets of one interval: one timer walks a wheel of them; a
// member alone for `aloneTurns` of its turns is closed (0: never).
struct KeepAlivePings {
    KeepAlivePings(asio::io_context& io, std::chrono::milliseconds interval, uint32_t aloneTurns)
        : aloneTurns(aloneTurns), wheel(std::clamp<size_t>(size_t(interval / std::chrono::milliseconds(10)), 1, 64)),
          timer(io), period(std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval) / wheel.buckets()) {
        wheel.onFirst = [this] {
            timer.expires_after(period);
            next();
        };
    }
    void next() {
        timer.async_wait([this](beast::error_code ec) {
            if (ec)
                return;
            wheel.tick([this](KeepAliveWheel::Member& m) { WsConn::of(m).keepAlive(aloneTurns); });
            if (wheel.size() == 0)
                return;
            timer.expires_at(timer.expiry() + period);
            next();
        });
    }
    uint32_t aloneTurns;
    KeepAliveWheel wheel;
    asio::steady_timer timer;
    std::chrono::steady_clock::duration period;
};

} // namespace vm::cloud
