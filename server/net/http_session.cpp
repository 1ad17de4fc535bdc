#include "net/http_session.h"

#include "api.h"
#include "net/network.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <span>

namespace vm::cloud {

namespace {

constexpr size_t kHeaderLimit = 16 * 1024;
// After an early answer: how long, and how much of the rest, we read before closing. Twice the
// largest body, so a client that sends a body over the limit in full still gets its answer.
constexpr auto kLinger = std::chrono::seconds(10);
constexpr size_t kLingerBytes = 2 * size_t(kMaxBodyBytes);

const char* statusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

} // namespace

class HttpSession : public std::enable_shared_from_this<HttpSession>, public Evictable {
public:
    HttpSession(Network& net, EventLoop& loop, tcp::socket socket, std::string remote, std::shared_ptr<ConnSlot> slot)
        : m_net(net), m_loop(loop), m_limits(*net.m_limits), m_stream(std::move(socket)), m_remote(std::move(remote)),
          m_slot(std::move(slot)) {}
    // The slot, destroyed after this, keeps the limits alive.
    ~HttpSession() { releaseBody(); }

    void start() {
        if (!m_slot->claim(weak_from_this()))
            return drop();
        // Answers are first written straight away (see write), never blocking the loop.
        beast::error_code ignored;
        m_stream.socket().non_blocking(true, ignored);
        waitForRequest();
    }

private:
    const Settings& settings() const { return m_net.m_settings; }

    void waitForRequest() {
        if (m_in.size() > 0) {
            // A pipelined request: through the loop, since an answer written at once would
            // otherwise recurse once per request in the buffer.
            asio::post(m_stream.get_executor(), [self = shared_from_this()] { self->readRequest(); });
            return;
        }
        // Idle between requests: first one byte within the idle time, then the whole header
        // within the header time. An idle connection is the first to go when the service is full.
        m_limits.markIdle(*m_slot);
        if (m_in.capacity() > 4096)
            m_in.shrink_to_fit(); // what a body needed is not kept by an idle connection
        m_stream.expires_after(std::chrono::milliseconds(settings().idleTimeoutMs));
        m_stream.async_read_some(m_in.prepare(1024), [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->m_limits.markBusy(*self->m_slot);
            if (ec)
                return self->drop();
            self->m_in.commit(n);
            self->readRequest();
        });
    }

    void readRequest() {
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(kMaxBodyBytes);
        m_headerDone = false;
        m_stream.expires_after(std::chrono::milliseconds(settings().headerTimeoutMs));
        parse();
    }

    // Feeds what has arrived to the parser and reads from the socket only when it needs more:
    // a request that came whole costs no further read operation.
    void parse() {
        beast::error_code ec;
        while (m_in.size() > 0 && !m_parser->is_done()) {
            const size_t used = m_parser->put(m_in.data(), ec);
            m_in.consume(used);
            if (ec == http::error::need_more) {
                ec = {};
                break;
            }
            if (ec)
                return failed(ec);
            if (!m_headerDone && m_parser->is_header_done()) {
                m_headerDone = true;
                if (!onHeader())
                    return;
            }
            if (used == 0)
                break;
        }
        if (!holdBody())
            return refuse(errorAnswer(Error{Code::ServiceUnavailable, "too many request bodies at once; try again in a moment", 1}));
        if (m_parser->is_done())
            return onRequest();
        // A header comes in small reads; a body in large ones (a 32 MiB body read 1 KiB at a time
        // would cost a system call per KiB), taking turns with other clients when saturated.
        if (!m_headerDone)
            return readMore(beast::read_size(m_in, 64 * 1024), false);
        m_net.m_bodyTurns->take(&m_slot->address, m_stream.get_executor(),
                                [self = shared_from_this()] { self->readMore(BodyTurns::kRead, true); });
    }

    void readMore(size_t size, bool body) {
        m_stream.async_read_some(m_in.prepare(size), [self = shared_from_this(), body](beast::error_code ec, size_t n) {
            if (body)
                self->m_net.m_bodyTurns->spent(n);
            if (ec == asio::error::eof)
                self->m_parser->put_eof(ec); // a clean end between requests, else a cut one
            if (ec)
                return self->failed(ec);
            self->m_in.commit(n);
            self->parse();
        });
    }

    void failed(beast::error_code ec) {
        if (ec == http::error::body_limit)
            return refuse(errorAnswer(Error{Code::InvalidArguments, "the request body is larger than 32 MiB", 0, 413}));
        if (m_headerDone)
            return drop();
        if (ec == http::error::header_limit)
            return refuse(errorAnswer(Error{Code::InvalidArguments, "the request header is too large", 0, 431}));
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted)
            return drop();
        refuse(errorAnswer(Error::invalid("malformed HTTP request")));
    }

    // The header is complete: false when it was answered or upgraded here.
    bool onHeader() {
        if (websocket::is_upgrade(m_parser->get())) {
            upgrade();
            return false;
        }
        if (auto len = m_parser->content_length(); len && *len > uint64_t(kMaxBodyBytes)) {
            refuse(errorAnswer(Error{Code::InvalidArguments, "the request body is larger than 32 MiB", 0, 413}));
            return false;
        }
        m_stream.expires_after(std::chrono::milliseconds(settings().bodyTimeoutMs));
        return true;
    }

    // Counts what the body being read has grown by against the service's budget; false when
    // it would pass it.
    bool holdBody() {
        const size_t now = m_parser->get().body().size();
        if (now <= m_bodyHeld)
            return true;
        if (!m_limits.holdBody((long long)(now - m_bodyHeld)))
            return false;
        m_bodyHeld = now;
        return true;
    }
    void releaseBody() {
        m_limits.releaseBody((long long)m_bodyHeld);
        m_bodyHeld = 0;
    }

    void onRequest() {
        auto& req = m_parser->get();
        m_keepAlive = req.keep_alive();
        HttpRequest r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        r.authorization = std::string(req[http::field::authorization]);
        r.body = std::move(req.body());
        releaseBody();
        r.remote = m_remote;
        r.loop = m_stream.get_executor();
        m_parser.reset();
        m_stream.expires_never();
        // The session stays alive until its answer is written. The answer is written at once when
        // it comes on this loop (reads are answered from memory here), posted when from elsewhere.
        m_pending = shared_from_this();
        m_net.m_api.handle(std::move(r), [this](HttpAnswer a) {
            asio::dispatch(m_stream.get_executor(), [this, a = std::move(a)]() mutable { write(std::move(a), false); });
        });
    }

    void evict() override {
        if (auto self = weak_from_this().lock())
            asio::post(m_stream.get_executor(), [self] { self->m_stream.socket().close(); });
    }

    void write(HttpAnswer a, bool thenClose) {
        const auto pending = std::move(m_pending); // the write's handler holds the session from here
        m_answer = std::move(a);
        const bool close = thenClose || !m_keepAlive;
        const size_t length = m_answer.size();
        // The head and the buffer list are members, reused from answer to answer.
        const auto number = [this](uint64_t n) {
            char digits[24];
            m_head.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
        };
        m_head.assign("HTTP/1.1 ");
        number(uint64_t(m_answer.status));
        m_head.append(" ").append(statusText(m_answer.status));
        m_head.append("\r\nContent-Type: application/json\r\nContent-Length: ");
        number(length);
        if (m_answer.retryAfter > 0) {
            m_head.append("\r\nRetry-After: ");
            number(uint64_t(std::ceil(m_answer.retryAfter)));
        }
        if (close)
            m_head.append("\r\nConnection: close");
        m_head.append("\r\n\r\n");
        m_buffers.clear();
        m_buffers.push_back(asio::buffer(m_head));
        m_answer.forEachPiece([this](const char* data, size_t size) {
            if (size)
                m_buffers.push_back(asio::buffer(data, size));
        });
        // Most answers fit the socket's buffer: send at once, and wait (under the body time) only
        // for what did not go.
        const std::span<const asio::const_buffer> all(m_buffers);
        beast::error_code ec;
        const size_t sent = m_stream.socket().write_some(all, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again)
            ec = {};
        if (ec || sent == asio::buffer_size(all))
            return written(ec, close, thenClose);
        beast::buffers_suffix<std::span<const asio::const_buffer>> rest(all);
        rest.consume(sent);
        m_stream.expires_after(std::chrono::milliseconds(settings().bodyTimeoutMs));
        asio::async_write(m_stream, rest, [self = shared_from_this(), close, thenClose](beast::error_code ec, size_t) {
            self->written(ec, close, thenClose);
        });
    }

    void written(beast::error_code ec, bool close, bool thenClose) {
        m_answer = {};
        if (ec)
            return drop();
        if (thenClose)
            return linger();
        if (close)
            return drop();
        waitForRequest();
    }

    // Refuses the request and closes without reading the rest of it.
    void refuse(HttpAnswer a) {
        m_keepAlive = false;
        m_parser.reset(); // what was read of the refused body goes now, not after the linger
        releaseBody();
        write(std::move(a), true);
    }

    // After an early answer the client may still be sending: stop our side, read and discard for
    // a moment so the answer is not lost to a reset, then close.
    // The moment and the bytes are bounded: a client that keeps sending is cut off at whichever
    // comes first, so it cannot hold the connection (and our reads) for as long as it likes.
    void linger() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(kLinger); // once: later reads share the deadline
        m_in = beast::flat_buffer();
        discard(kLingerBytes);
    }

    void discard(size_t left) {
        m_net.m_bodyTurns->take(&m_slot->address, m_stream.get_executor(), [self = shared_from_this(), left] {
            self->m_stream.async_read_some(self->m_in.prepare(BodyTurns::kRead), [self, left](beast::error_code ec, size_t n) {
                self->m_net.m_bodyTurns->spent(n);
                self->m_in.clear();
                if (ec || n >= left)
                    return self->drop();
                self->discard(left - n);
            });
        });
    }

    void drop() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

    void upgrade();

    Network& m_net;
    EventLoop& m_loop;
    ConnectionLimits& m_limits;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_in;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_remote;
    std::shared_ptr<ConnSlot> m_slot;
    bool m_keepAlive = true;
    bool m_headerDone = false;
    size_t m_bodyHeld = 0; // counted against the limits' body budget
    std::shared_ptr<HttpSession> m_pending; // self, while the API works on a request
    std::string m_head;
    std::vector<asio::const_buffer> m_buffers;
    HttpAnswer m_answer;
};

// A websocket goes to its room's loop, or to the push hub; any other target is refused.
void HttpSession::upgrade() {
    auto request = m_parser->release();
    m_parser.reset();
    m_stream.expires_never();
    const std::string target(request.target());
    std::string roomId;
    int side = -1;
    const bool isRoom = target.rfind("/v1/room/", 0) == 0;
    if (isRoom && parseRoomTarget(target, &roomId, &side)) {
        // The room's loop owns the socket from here on.
        EventLoop& owner = m_net.loopOfRoom(roomId);
        tcp::socket socket = m_stream.release_socket();
        beast::error_code ec;
        const auto protocol = socket.local_endpoint(ec).protocol();
        const int fd = socket.release(ec);
        if (ec)
            return;
        asio::post(owner.io, [&owner, fd, protocol, request = std::move(request), roomId, side,
                              slot = m_slot]() mutable {
            owner.rooms.open(tcp::socket(owner.io, protocol, fd), std::move(request), roomId, side, std::move(slot));
        });
        return;
    }
    auto conn = std::make_shared<WsConn>(m_stream.release_socket(), m_slot);
    if (target != "/v1/push") {
        // Refused after the handshake, before any frame, as clients expect of a bad room.
        conn->accept(std::move(request), kRoomFrameBytes, nullptr, [conn, isRoom] {
            conn->close(websocket::close_code::policy_error, isRoom ? "not a room" : "no such websocket");
        });
        return;
    }
    openPushChannel(conn, std::move(request), m_net.m_push, m_net.m_api, m_loop.pushPings.wheel, m_remote);
}

void startHttpSession(Network& net, EventLoop& loop, tcp::socket socket, std::string remote,
                      std::shared_ptr<ConnSlot> slot) {
    std::make_shared<HttpSession>(net, loop, std::move(socket), std::move(remote), std::move(slot))->start();
}

} // namespace vm::cloud
