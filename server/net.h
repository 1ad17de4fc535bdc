#pragma once

#include "errors.h"
#include "keepalive_wheel.h"
#include "settings.h"

#include <QByteArray>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vm::cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct HttpRequest {
    std::string method;
    std::string target;
    std::string authorization;
    std::string body;
    std::string remote; // the client's address
    asio::any_io_executor loop; // the loop the request arrived on
};

// An answer: status, JSON body, and a retry-after for codes 6, 7 and 23. Records rendered at save
// time are sent as they are, never copied into the body: each shared piece goes out at its offset
// of the body text.
struct HttpAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<size_t, std::shared_ptr<const std::string>>> shared;
    double retryAfter = 0;

    void share(std::shared_ptr<const std::string> piece) { shared.emplace_back(body.size(), std::move(piece)); }
    size_t size() const {
        size_t n = body.size();
        for (const auto& piece : shared)
            n += piece.second->size();
        return n;
    }
    template <typename Each>
    void forEachPiece(Each each) const {
        size_t at = 0;
        for (const auto& [offset, piece] : shared) {
            each(body.data() + at, offset - at);
            each(piece->data(), piece->size());
            at = offset;
        }
        each(body.data() + at, body.size() - at);
    }
};
using Respond = std::function<void(HttpAnswer)>; // callable from any thread, once

// What holds a connection's place in the service's limits; the limits close it to make room.
class Evictable {
public:
    virtual void evict() = 0; // closes soon; called under the limits' lock, from any thread

protected:
    ~Evictable() = default;
};
struct ConnSlot; // a connection's place in the limits

// The answer to a request that failed: {"error": {"code", "reason"[, "retryAfter"]}}.
HttpAnswer errorAnswer(const Error& e);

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

// The push channels of every loop, by account. The app keeps one channel; a few more cover its
// reconnects, and past those the newest replaces the oldest, so that an account cannot make each
// of its saves cost a frame per channel it ever opened.
inline constexpr size_t kPushChannelsPerAccount = 4;
class PushHub {
public:
    void add(const std::string& account, const std::shared_ptr<WsConn>& conn);
    void remove(const std::string& account, const WsConn* conn);
    void push(const std::string& account, WsConn::Frame frame);

private:
    std::mutex m_lock;
    std::unordered_map<std::string, std::vector<std::weak_ptr<WsConn>>> m_channels; // oldest first
};

class Api;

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

    struct Loop;
    struct Limits;
    class BodyTurns;

private:
    friend class HttpSession;
    void accept();
    void adopt(Loop& loop, tcp::socket socket);

    const Settings& m_settings;
    Api& m_api;
    PushHub& m_push;
    std::vector<std::unique_ptr<Loop>> m_loops;
    std::vector<std::thread> m_threads;
    std::unique_ptr<tcp::acceptor> m_acceptor;
    std::unique_ptr<asio::steady_timer> m_acceptPause;
    std::shared_ptr<Limits> m_limits;
    std::unique_ptr<BodyTurns> m_bodyTurns; // after the loops: it holds a timer of the first
    size_t m_next = 0;
};

} // namespace vm::cloud
