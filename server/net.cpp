#include "net.h"

#include "api.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <cmath>
#include <map>
#include <sys/resource.h>

namespace vm::cloud {

namespace {

constexpr size_t kHeaderLimit = 16 * 1024;
constexpr size_t kRoomFrameBytes = 1024;
constexpr size_t kPushFrameBytes = 4096;
constexpr size_t kMaxQueuedFrames = 256;
constexpr auto kPushAuthTimeout = std::chrono::seconds(10);
constexpr auto kLinger = std::chrono::seconds(2);
constexpr int kRingsPerSecond = 5;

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

HttpAnswer errorAnswer(int status, int code, const char* reason) {
    const QJsonObject e{{"error", QJsonObject{{"code", code}, {"reason", reason}}}};
    return {status, QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString(), {}, 0};
}

WsConn::Frame textFrame(const QJsonObject& o) {
    return std::make_shared<const std::string>(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

// The room a websocket target names, or nothing: exactly /v1/room/<64 lowercase hex>?me=<side>.
bool parseRoomTarget(std::string_view t, std::string* id, int* side) {
    constexpr std::string_view prefix = "/v1/room/";
    if (t.substr(0, prefix.size()) != prefix || t.size() < prefix.size() + 64)
        return false;
    const std::string_view hex = t.substr(prefix.size(), 64);
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    const std::string_view query = t.substr(prefix.size() + 64);
    *side = query == "?me=inviter" ? 0 : query == "?me=joiner" ? 1 : -1;
    *id = std::string(hex);
    return *side >= 0;
}

} // namespace

// ---- connection limits ----------------------------------------------------------------------

struct Network::Limits : std::enable_shared_from_this<Limits> {
    int total = 0, perAddress = 0;
    std::mutex lock;
    int open = 0;
    std::unordered_map<std::string, int> byAddress;
    // Keep-alive connections waiting for their next request, oldest first: dropped first when
    // the service is full.
    std::map<uint64_t, std::function<void()>> idle;
    uint64_t idleSeq = 0;

    struct Slot {
        Slot(std::shared_ptr<Limits> l, std::string a) : limits(std::move(l)), address(std::move(a)) {}
        Slot(const Slot&) = delete;
        std::shared_ptr<Limits> limits;
        std::string address;
        ~Slot() {
            std::lock_guard g(limits->lock);
            --limits->open;
            if (--limits->byAddress[address] == 0)
                limits->byAddress.erase(address);
        }
    };

    std::shared_ptr<void> admit(const std::string& address) {
        std::function<void()> evict;
        {
            std::lock_guard g(lock);
            int& mine = byAddress[address];
            if (mine >= perAddress) {
                if (mine == 0)
                    byAddress.erase(address);
                return nullptr;
            }
            if (open >= total) {
                if (idle.empty())
                    return nullptr;
                evict = std::move(idle.begin()->second);
                idle.erase(idle.begin());
            }
            ++open;
            ++mine;
        }
        if (evict)
            evict(); // the evicted one gives back its slot when it closes
        return std::make_shared<Slot>(shared_from_this(), address);
    }
    uint64_t markIdle(std::function<void()> drop) {
        std::lock_guard g(lock);
        idle.emplace(++idleSeq, std::move(drop));
        return idleSeq;
    }
    void markBusy(uint64_t id) {
        std::lock_guard g(lock);
        idle.erase(id);
    }
};

// ---- rooms -----------------------------------------------------------------------------------

struct Network::Loop {
    asio::io_context io{1};
    struct Side {
        std::weak_ptr<WsConn> conn;
        // Per side, not per socket: a new socket of the same side inherits the bucket.
        double tokens = kRingsPerSecond;
        std::chrono::steady_clock::time_point refilled = std::chrono::steady_clock::now();
    };
    std::unordered_map<std::string, std::array<Side, 2>> rooms;

    void announce(const std::array<Side, 2>& room) {
        int present = 0;
        for (const Side& s : room)
            present += s.conn.expired() ? 0 : 1;
        const auto frame = std::make_shared<const std::string>("here " + std::to_string(present));
        for (const Side& s : room)
            if (auto c = s.conn.lock())
                c->send(frame);
    }

    void join(const std::string& id, int side, const std::shared_ptr<WsConn>& conn) {
        auto& room = rooms[id];
        if (auto old = room[side].conn.lock()) {
            old->onClosed = nullptr; // a replaced socket does not count as leaving
            old->onText = nullptr;
            old->close(websocket::close_code::normal, "replaced");
        }
        room[side].conn = conn;
        std::weak_ptr<WsConn> weak = conn;
        conn->onClosed = [this, id, side, weak] { leave(id, side, weak); };
        conn->onText = [this, id, side](std::string_view text) {
            if (text == "ring")
                ring(id, side);
        };
        announce(room);
    }

    void leave(const std::string& id, int side, const std::weak_ptr<WsConn>& conn) {
        auto it = rooms.find(id);
        if (it == rooms.end() || it->second[side].conn.owner_before(conn) || conn.owner_before(it->second[side].conn))
            return;
        it->second[side].conn.reset();
        if (it->second[0].conn.expired() && it->second[1].conn.expired()) {
            rooms.erase(it);
            return;
        }
        announce(it->second);
    }

    void ring(const std::string& id, int side) {
        auto it = rooms.find(id);
        if (it == rooms.end())
            return;
        Side& me = it->second[side];
        const auto now = std::chrono::steady_clock::now();
        me.tokens = std::min<double>(kRingsPerSecond, me.tokens + std::chrono::duration<double>(now - me.refilled).count() * kRingsPerSecond);
        me.refilled = now;
        if (me.tokens < 1)
            return;
        me.tokens -= 1;
        if (auto other = it->second[1 - side].conn.lock())
            other->send(std::make_shared<const std::string>("ring"));
    }
};

// ---- websockets ------------------------------------------------------------------------------

WsConn::WsConn(tcp::socket socket, std::shared_ptr<void> slot)
    : m_ws(std::move(socket)), m_slot(std::move(slot)) {}

void WsConn::accept(http::request<http::string_body> request, size_t maxFrame,
                    std::chrono::milliseconds keepalive, std::function<void()> opened) {
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(10);
    // A ping goes out after half the idle time without a frame; a member that stays silent
    // through the other half is dropped. Each socket's timer runs from its own start, so pings
    // are spread over the interval rather than sent in a burst.
    t.idle_timeout = keepalive * 2;
    t.keep_alive_pings = true;
    m_ws.set_option(t);
    m_ws.read_message_max(maxFrame); // checked against each frame's header before its payload
    m_ws.auto_fragment(false);
    m_ws.write_buffer_bytes(512);
    auto req = std::make_shared<http::request<http::string_body>>(std::move(request));
    m_ws.async_accept(*req, [self = shared_from_this(), req, opened = std::move(opened)](beast::error_code ec) {
        if (ec)
            return self->finish();
        opened();
        self->read();
    });
}

void WsConn::read() {
    m_ws.async_read(m_in, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec)
            return self->finish();
        if (self->m_ws.got_text() && self->onText && !self->m_closing) {
            const auto data = self->m_in.cdata();
            // A copy: the handler may replace itself.
            const auto handler = self->onText;
            handler(std::string_view(static_cast<const char*>(data.data()), data.size()));
        }
        self->m_in.consume(self->m_in.size());
        self->m_in.shrink_to_fit();
        self->read();
    });
}

void WsConn::send(Frame text) {
    asio::dispatch(m_ws.get_executor(), [self = shared_from_this(), text = std::move(text)] {
        if (self->m_closed || self->m_closing)
            return;
        if (self->m_out.size() >= kMaxQueuedFrames) {
            // A reader this far behind is gone or hostile; it does not get to hold our memory.
            beast::error_code ignored;
            beast::get_lowest_layer(self->m_ws).close(ignored);
            return;
        }
        self->m_out.push_back(text);
        if (!self->m_writing)
            self->writeNext();
    });
}

void WsConn::close(websocket::close_code code, std::string reason) {
    asio::dispatch(m_ws.get_executor(), [self = shared_from_this(), code, reason = std::move(reason)] {
        if (self->m_closed || self->m_closing)
            return;
        self->m_closing = websocket::close_reason(code, reason);
        if (!self->m_writing)
            self->writeNext();
    });
}

void WsConn::writeNext() {
    if (m_closed)
        return;
    if (m_out.empty()) {
        if (!m_closing)
            return;
        m_writing = true;
        m_ws.async_close(*m_closing, [self = shared_from_this()](beast::error_code) {
            self->m_writing = false;
        });
        return;
    }
    m_writing = true;
    m_ws.text(true);
    m_ws.async_write(asio::buffer(*m_out.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
        self->m_writing = false;
        self->m_out.pop_front();
        if (ec) {
            self->m_out.clear();
            beast::error_code ignored;
            beast::get_lowest_layer(self->m_ws).close(ignored);
            return;
        }
        self->writeNext();
    });
}

void WsConn::finish() {
    if (m_closed)
        return;
    m_closed = true;
    m_out.clear();
    if (auto closed = std::move(onClosed))
        closed();
    onText = nullptr;
    beast::error_code ignored;
    beast::get_lowest_layer(m_ws).close(ignored);
}

void PushHub::add(const std::string& account, const std::shared_ptr<WsConn>& conn) {
    std::lock_guard g(m_lock);
    m_channels.emplace(account, conn);
}

void PushHub::remove(const std::string& account, const WsConn* conn) {
    std::lock_guard g(m_lock);
    auto [from, to] = m_channels.equal_range(account);
    for (auto it = from; it != to;) {
        auto c = it->second.lock();
        it = (!c || c.get() == conn) ? m_channels.erase(it) : std::next(it);
    }
}

void PushHub::push(const std::string& account, WsConn::Frame frame) {
    std::vector<std::shared_ptr<WsConn>> targets;
    {
        std::lock_guard g(m_lock);
        auto [from, to] = m_channels.equal_range(account);
        for (auto it = from; it != to; ++it)
            if (auto c = it->second.lock())
                targets.push_back(std::move(c));
    }
    for (auto& c : targets)
        c->send(frame);
}

// ---- HTTP ------------------------------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Network& net, Network::Loop& loop, tcp::socket socket, std::string remote, std::shared_ptr<void> slot)
        : m_net(net), m_loop(loop), m_stream(std::move(socket)), m_remote(std::move(remote)), m_slot(std::move(slot)) {}

    void start() { waitForRequest(); }

private:
    const Settings& settings() const { return m_net.m_settings; }

    void waitForRequest() {
        if (m_in.size() > 0)
            return readHeader();
        // Idle between requests: first one byte within the idle time, then the whole header
        // within the header time. An idle connection is the first to go when the service is full.
        std::weak_ptr<HttpSession> weak = shared_from_this();
        auto exec = m_stream.get_executor();
        m_idleId = m_net.m_limits->markIdle([weak, exec] {
            asio::post(exec, [weak] {
                if (auto self = weak.lock())
                    self->m_stream.socket().close();
            });
        });
        m_stream.expires_after(std::chrono::milliseconds(settings().idleTimeoutMs));
        m_stream.async_read_some(m_in.prepare(1024), [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->m_net.m_limits->markBusy(self->m_idleId);
            if (ec)
                return self->drop();
            self->m_in.commit(n);
            self->readHeader();
        });
    }

    void readHeader() {
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(kMaxBodyBytes);
        m_stream.expires_after(std::chrono::milliseconds(settings().headerTimeoutMs));
        http::async_read_header(m_stream, m_in, *m_parser, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->onHeader(ec);
        });
    }

    void onHeader(beast::error_code ec) {
        if (ec == http::error::body_limit)
            return refuse(errorAnswer(413, 12, "the request body is larger than 32 MiB"));
        if (ec == http::error::header_limit)
            return refuse(errorAnswer(431, 12, "the request header is too large"));
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted)
            return drop();
        if (ec)
            return refuse(errorAnswer(400, 12, "malformed HTTP request"));
        if (websocket::is_upgrade(m_parser->get()))
            return upgrade();
        if (auto len = m_parser->content_length(); len && *len > uint64_t(kMaxBodyBytes))
            return refuse(errorAnswer(413, 12, "the request body is larger than 32 MiB"));
        m_stream.expires_after(std::chrono::milliseconds(settings().bodyTimeoutMs));
        http::async_read(m_stream, m_in, *m_parser, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->onBody(ec);
        });
    }

    void onBody(beast::error_code ec) {
        if (ec == http::error::body_limit)
            return refuse(errorAnswer(413, 12, "the request body is larger than 32 MiB"));
        if (ec)
            return drop();
        auto& req = m_parser->get();
        m_keepAlive = req.keep_alive();
        HttpRequest r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        r.authorization = std::string(req[http::field::authorization]);
        r.body = std::move(req.body());
        r.remote = m_remote;
        r.loop = m_stream.get_executor();
        m_parser.reset();
        m_stream.expires_never();
        auto exec = m_stream.get_executor();
        std::weak_ptr<HttpSession> weak = shared_from_this();
        // The session stays alive until its answer is written.
        m_net.m_api.handle(std::move(r), [self = shared_from_this(), exec](HttpAnswer a) {
            asio::post(exec, [self, a = std::move(a)]() mutable { self->write(std::move(a), false); });
        });
    }

    void write(HttpAnswer a, bool thenClose) {
        m_answer = std::move(a);
        const bool close = thenClose || !m_keepAlive;
        const size_t length = m_answer.size();
        m_head = "HTTP/1.1 " + std::to_string(m_answer.status) + ' ' + statusText(m_answer.status) + "\r\n";
        m_head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n";
        if (m_answer.retryAfter > 0)
            m_head += "Retry-After: " + std::to_string(qint64(std::ceil(m_answer.retryAfter))) + "\r\n";
        if (close)
            m_head += "Connection: close\r\n";
        m_head += "\r\n";
        std::vector<asio::const_buffer> buffers{asio::buffer(m_head)};
        m_answer.forEachPiece([&](const char* data, size_t size) {
            if (size)
                buffers.push_back(asio::buffer(data, size));
        });
        m_stream.expires_after(std::chrono::milliseconds(settings().bodyTimeoutMs));
        asio::async_write(m_stream, buffers, [self = shared_from_this(), close, thenClose](beast::error_code ec, size_t) {
            self->m_answer = {};
            if (ec)
                return self->drop();
            if (thenClose)
                return self->linger();
            if (close)
                return self->drop();
            self->waitForRequest();
        });
    }

    // Refuses the request and closes without reading the rest of it.
    void refuse(HttpAnswer a) {
        m_keepAlive = false;
        write(std::move(a), true);
    }

    // After an early answer the client may still be sending: stop our side, read and discard for
    // a moment so the answer is not lost to a reset, then close.
    void linger() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(kLinger);
        m_in.clear();
        m_stream.async_read_some(m_in.prepare(16 * 1024), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec)
                return self->drop();
            self->m_in.clear();
            self->linger();
        });
    }

    void drop() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

    void upgrade();

    Network& m_net;
    Network::Loop& m_loop;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_in;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_remote;
    std::shared_ptr<void> m_slot;
    bool m_keepAlive = true;
    uint64_t m_idleId = 0;
    std::string m_head;
    HttpAnswer m_answer;
};

void HttpSession::upgrade() {
    auto request = m_parser->release();
    m_parser.reset();
    m_stream.expires_never();
    const std::string target(request.target());
    const auto keepalive = std::chrono::milliseconds(settings().keepaliveMs);
    std::string roomId;
    int side = -1;
    const bool isRoom = target.rfind("/v1/room/", 0) == 0;
    if (isRoom && parseRoomTarget(target, &roomId, &side)) {
        // The room's loop owns the socket from here on.
        Network::Loop& owner = *m_net.m_loops[std::hash<std::string>{}(roomId) % m_net.m_loops.size()];
        tcp::socket socket = m_stream.release_socket();
        beast::error_code ec;
        const auto protocol = socket.local_endpoint(ec).protocol();
        const int fd = socket.release(ec);
        if (ec)
            return;
        asio::post(owner.io, [&owner, fd, protocol, request = std::move(request), roomId, side, keepalive,
                              slot = m_slot]() mutable {
            tcp::socket moved(owner.io, protocol, fd);
            auto conn = std::make_shared<WsConn>(std::move(moved), slot);
            conn->accept(std::move(request), kRoomFrameBytes, keepalive, [&owner, conn, roomId, side] {
                owner.join(roomId, side, conn);
            });
        });
        return;
    }
    auto conn = std::make_shared<WsConn>(m_stream.release_socket(), m_slot);
    if (target != "/v1/push") {
        // Refused after the handshake, before any frame, as clients expect of a bad room.
        conn->accept(std::move(request), kRoomFrameBytes, keepalive, [conn, isRoom] {
            conn->close(websocket::close_code::policy_error, isRoom ? "not a room" : "no such websocket");
        });
        return;
    }
    PushHub& hub = m_net.m_push;
    Api& api = m_net.m_api;
    const std::string header(request[http::field::authorization]);
    conn->accept(std::move(request), kPushFrameBytes, std::max(keepalive, std::chrono::milliseconds(30000)),
                 [conn, header, &hub, &api] {
        std::weak_ptr<WsConn> weak = conn;
        const auto reject = [weak] {
            if (auto c = weak.lock()) {
                c->onText = nullptr;
                c->send(textFrame({{"type", "error"},
                                   {"error", QJsonObject{{"code", 9}, {"reason", "not authenticated"}}}}));
                c->close(websocket::close_code::policy_error, "not authenticated");
            }
        };
        const auto authenticate = [weak, reject, &hub, &api](std::optional<std::string> account) {
            auto c = weak.lock();
            if (!c)
                return;
            if (!account)
                return reject();
            c->onText = nullptr;
            api.registerAccount(*account, [weak, account = *account, &hub, exec = c->executor()] {
                asio::dispatch(exec, [weak, account, &hub] {
                    auto c = weak.lock();
                    if (!c)
                        return;
                    hub.add(account, c);
                    c->onClosed = [&hub, account, raw = c.get()] { hub.remove(account, raw); };
                    c->send(textFrame({{"type", "ready"}}));
                });
            });
        };
        if (!header.empty())
            return authenticate(Api::accountOfHeader(header));
        // Without the header the first text frame must authenticate the channel.
        auto timer = std::make_shared<asio::steady_timer>(conn->executor(), kPushAuthTimeout);
        timer->async_wait([timer, weak, reject](beast::error_code ec) {
            auto c = weak.lock();
            if (!ec && c && c->onText)
                reject();
        });
        conn->onText = [authenticate, reject](std::string_view text) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size()))).object();
            if (o.value("type").toString() != "auth")
                return reject();
            authenticate(Api::accountOfToken(o.value("token").toString().toStdString()));
        };
        conn->onClosed = [timer] { timer->cancel(); };
    });
}

// ---- the core --------------------------------------------------------------------------------

Network::Network(const Settings& settings, Api& api, PushHub& push)
    : m_settings(settings), m_api(api), m_push(push), m_limits(std::make_shared<Limits>()) {
    m_limits->total = settings.maxConnections;
    m_limits->perAddress = settings.maxConnectionsPerAddress;
    const int n = settings.threads > 0 ? settings.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < n; ++i)
        m_loops.push_back(std::make_unique<Loop>());
}

Network::~Network() { stop(); }

quint16 Network::listen(std::string* error) {
    // Mass reconnects need descriptors: take what the hard limit allows.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    beast::error_code ec;
    const auto address = asio::ip::make_address(m_settings.listen.toString().toStdString(), ec);
    if (ec) {
        *error = ec.message();
        return 0;
    }
    const tcp::endpoint endpoint(address, m_settings.port);
    m_acceptor = std::make_unique<tcp::acceptor>(m_loops[0]->io);
    m_acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor->bind(endpoint, ec);
    if (!ec)
        m_acceptor->listen(m_settings.listenBacklog, ec);
    if (ec) {
        *error = ec.message();
        return 0;
    }
    m_acceptPause = std::make_unique<asio::steady_timer>(m_loops[0]->io);
    accept();
    return m_acceptor->local_endpoint().port();
}

void Network::accept() {
    Loop& next = *m_loops[m_next++ % m_loops.size()];
    m_acceptor->async_accept(next.io, [this, &next](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (ec) {
            // Out of descriptors or similar: wait a little instead of spinning on the error.
            m_acceptPause->expires_after(std::chrono::milliseconds(50));
            m_acceptPause->async_wait([this](beast::error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        adopt(next, std::move(socket));
        accept();
    });
}

void Network::adopt(Loop& loop, tcp::socket socket) {
    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    const std::string address = remote.address().to_string();
    auto slot = m_limits->admit(address);
    if (!slot)
        return; // closed at once: over the cap for this address or in total
    socket.set_option(tcp::no_delay(true), ec);
    asio::post(loop.io, [this, &loop, socket = std::move(socket), address, slot]() mutable {
        std::make_shared<HttpSession>(*this, loop, std::move(socket), address, slot)->start();
    });
}

void Network::start() {
    for (auto& loop : m_loops) {
        Loop* l = loop.get();
        m_threads.emplace_back([l] {
            auto guard = asio::make_work_guard(l->io);
            l->io.run();
        });
    }
}

void Network::stop() {
    for (auto& loop : m_loops)
        loop->io.stop();
    for (auto& t : m_threads)
        if (t.joinable())
            t.join();
    m_threads.clear();
}

} // namespace vm::cloud
