#include "net.h"

#include "api.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <limits>
#include <cmath>
#include <set>
#include <span>
#include <sys/resource.h>

namespace vm::cloud {

namespace {

constexpr size_t kHeaderLimit = 16 * 1024;
constexpr size_t kRoomFrameBytes = 1024;
constexpr size_t kPushFrameBytes = 4096;
constexpr size_t kMaxQueuedFrames = 256;
constexpr auto kPushAuthTimeout = std::chrono::seconds(10);
// After an early answer: how long, and how much of the rest, we read before closing. Twice the
// largest body, so a client that sends a body over the limit in full still gets its answer.
constexpr auto kLinger = std::chrono::seconds(10);
constexpr size_t kLingerBytes = 2 * size_t(kMaxBodyBytes);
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

} // namespace

HttpAnswer errorAnswer(const Error& e) {
    return {e.status(), "{\"error\":" + e.json() + '}', {}, Error::carriesRetryAfter(e.code) ? e.retryAfter : 0};
}

namespace {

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

// Intrusive lists: a connection is linked in place, so that marking it idle or busy between
// requests costs no allocation. Tag tells a type's several links apart.
template <class Tag>
struct SlotLink {
    SlotLink* prev = nullptr;
    SlotLink* next = nullptr;
};
template <class T, class Tag>
class SlotList {
public:
    SlotList() { m_head.prev = m_head.next = &m_head; }
    SlotList(const SlotList&) = delete;
    SlotList& operator=(const SlotList&) = delete;
    T* front() { return m_head.next == &m_head ? nullptr : static_cast<T*>(m_head.next); }
    void pushBack(T& item) {
        SlotLink<Tag>& l = item;
        l.next = &m_head;
        l.prev = m_head.prev;
        m_head.prev->next = &l;
        m_head.prev = &l;
    }
    static bool linked(const T& item) { return static_cast<const SlotLink<Tag>&>(item).next != nullptr; }
    static void erase(T& item) {
        SlotLink<Tag>& l = item;
        if (!l.next)
            return;
        l.prev->next = l.next;
        l.next->prev = l.prev;
        l.prev = l.next = nullptr;
    }

private:
    SlotLink<Tag> m_head;
};
struct ByAge;
struct ByIdle;

// The connections of one client address.
struct AddressEntry {
    const std::string* name = nullptr; // the key of its entry
    int count = 0;
    SlotList<ConnSlot, ByAge> all;
    SlotList<ConnSlot, ByIdle> idle;
};

// A connection's place: counted against the total and its address, linked into its address's
// connections (oldest first) and, while it waits for its next request, into its idle ones.
struct ConnSlot : SlotLink<ByAge>, SlotLink<ByIdle> {
    ConnSlot(std::shared_ptr<Network::Limits> l, AddressEntry& a) : limits(std::move(l)), address(a) {}
    ConnSlot(const ConnSlot&) = delete;
    ~ConnSlot();

    // The holder from now on (the HTTP session, then its websocket); false when the slot was
    // taken back before it had one, and the holder is to close at once.
    bool claim(std::weak_ptr<Evictable> holder);

    std::shared_ptr<Network::Limits> limits;
    AddressEntry& address;
    std::weak_ptr<Evictable> holder;
    bool evicted = false;
};

struct Network::Limits : std::enable_shared_from_this<Limits> {
    int total = 0, perAddress = 0;
    // Bytes of request bodies read and not yet handed on, over every connection: each body is
    // capped on its own, and this keeps many of them from holding all the memory.
    std::atomic<long long> bodyBytes{0};
    long long bodyBudget = 0;

    using Address = AddressEntry;
    std::mutex lock;
    int open = 0;
    std::unordered_map<std::string, Address> byAddress; // nodes stay put: slots point at them
    // The addresses by how many connections they hold, to find the biggest when full.
    std::set<std::pair<int, Address*>> byCount;

    // A place for a new connection from `address`, or nothing: over the address's cap, or full
    // with nothing to take back. When full, the address holding the most connections gives up
    // its oldest, an idle keep-alive one if it has one, so that one client filling the service
    // with sockets that are never idle (websockets) cannot shut everyone else out.
    std::shared_ptr<ConnSlot> admit(const std::string& address) {
        std::shared_ptr<Evictable> evicted; // let go of after the lock: it may be the last hold on its slot
        std::lock_guard g(lock);
        auto [it, fresh] = byAddress.try_emplace(address);
        Address& mine = it->second;
        mine.name = &it->first;
        if (mine.count >= perAddress || (open >= total && !makeRoom(evicted))) {
            if (fresh)
                byAddress.erase(it);
            return nullptr;
        }
        auto slot = std::make_shared<ConnSlot>(shared_from_this(), mine);
        mine.all.pushBack(*slot);
        recount(mine, +1);
        ++open;
        return slot;
    }
    void markIdle(ConnSlot& s) {
        std::lock_guard g(lock);
        if (SlotList<ConnSlot, ByAge>::linked(s) && !SlotList<ConnSlot, ByIdle>::linked(s))
            s.address.idle.pushBack(s);
    }
    void markBusy(ConnSlot& s) {
        std::lock_guard g(lock);
        SlotList<ConnSlot, ByIdle>::erase(s);
    }
    void release(ConnSlot& s) {
        std::lock_guard g(lock);
        SlotList<ConnSlot, ByAge>::erase(s);
        SlotList<ConnSlot, ByIdle>::erase(s);
        --open;
        Address& a = s.address;
        recount(a, -1);
        if (a.count == 0)
            byAddress.erase(byAddress.find(*a.name));
    }

private:
    void recount(Address& a, int by) {
        if (a.count > 0)
            byCount.erase({a.count, &a});
        a.count += by;
        if (a.count > 0)
            byCount.insert({a.count, &a});
    }
    // Takes back one connection of the biggest holder; a connection already taken back but not
    // yet closed still counts, so the walk goes on to the next address when one has none left.
    bool makeRoom(std::shared_ptr<Evictable>& evicted) {
        for (auto it = byCount.rbegin(); it != byCount.rend(); ++it) {
            Address& a = *it->second;
            ConnSlot* victim = a.idle.front();
            if (!victim)
                victim = a.all.front();
            if (!victim)
                continue;
            SlotList<ConnSlot, ByAge>::erase(*victim);
            SlotList<ConnSlot, ByIdle>::erase(*victim);
            victim->evicted = true;
            evicted = victim->holder.lock();
            if (evicted)
                evicted->evict(); // it gives back its slot when it closes
            return true;
        }
        return false;
    }
};

ConnSlot::~ConnSlot() { limits->release(*this); }

bool ConnSlot::claim(std::weak_ptr<Evictable> h) {
    std::lock_guard g(limits->lock);
    holder = std::move(h);
    return !evicted;
}

// ---- taking turns reading bodies ------------------------------------------------------------

// Request bodies are read at up to a budget of bytes per second in total. Past it the service is
// saturated, and the client addresses take turns, one read each: a client streaming bodies as
// fast as it can then gets the share of one that sends a small request, and what it sends beyond
// that waits in its own socket (slowing it down) instead of taking the loops from everyone else.
// A read is counted once it is done, so a connection waiting for bytes holds nothing back.
class Network::BodyTurns {
public:
    static constexpr size_t kRead = 64 * 1024; // one turn: the largest read of a body

    BodyTurns(asio::io_context& io, double bytesPerSecond)
        : m_timer(io), m_rate(bytesPerSecond), m_burst(std::max<double>(kRead, bytesPerSecond / 100)), m_tokens(m_burst) {}

    // Runs `read` on `loop`: at once while under the budget with nobody waiting, else in its
    // address's turn.
    void take(const AddressEntry* from, asio::any_io_executor loop, std::function<void()> read) {
        std::unique_lock g(m_lock);
        refill();
        if (m_waiting == 0 && m_tokens > 0) {
            g.unlock();
            return read();
        }
        auto& queue = m_queues[from];
        if (queue.empty())
            m_turn.push_back(from);
        queue.push_back({std::move(loop), std::move(read)});
        ++m_waiting;
        if (!m_armed)
            arm();
    }
    // What a read took.
    void spent(size_t bytes) {
        std::lock_guard g(m_lock);
        m_tokens -= double(bytes);
    }

private:
    struct Waiter {
        asio::any_io_executor loop;
        std::function<void()> read;
    };
    void refill() {
        const auto now = std::chrono::steady_clock::now();
        m_tokens = std::min(m_burst, m_tokens + std::chrono::duration<double>(now - m_refilled).count() * m_rate);
        m_refilled = now;
    }
    void arm() {
        m_armed = true;
        const double seconds = std::max(0.001, (double(kRead) - m_tokens) / m_rate);
        m_timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
        m_timer.async_wait([this](beast::error_code ec) {
            if (!ec)
                tick();
        });
    }
    // Gives the addresses waiting one read each, in turn, for as much as the budget has.
    void tick() {
        std::vector<Waiter> due;
        {
            std::lock_guard g(m_lock);
            m_armed = false;
            refill();
            for (double left = m_tokens; left > 0 && !m_turn.empty(); left -= double(kRead)) {
                const AddressEntry* who = m_turn.front();
                m_turn.pop_front();
                const auto it = m_queues.find(who);
                due.push_back(std::move(it->second.front()));
                it->second.pop_front();
                --m_waiting;
                if (it->second.empty())
                    m_queues.erase(it);
                else
                    m_turn.push_back(who);
            }
            if (m_waiting > 0)
                arm();
        }
        for (Waiter& w : due)
            asio::post(w.loop, std::move(w.read));
    }

    std::mutex m_lock;
    asio::steady_timer m_timer;
    const double m_rate, m_burst;
    double m_tokens;
    std::chrono::steady_clock::time_point m_refilled = std::chrono::steady_clock::now();
    bool m_armed = false;
    size_t m_waiting = 0;
    std::unordered_map<const AddressEntry*, std::deque<Waiter>> m_queues;
    std::deque<const AddressEntry*> m_turn; // the addresses waiting, next first
};

// ---- rooms -----------------------------------------------------------------------------------

struct Network::Loop {
    Loop(std::chrono::milliseconds roomKeepalive, std::chrono::milliseconds pushKeepalive, uint32_t roomAloneTurns)
        : roomPings(io, roomKeepalive, roomAloneTurns), pushPings(io, pushKeepalive, 0) {}

    asio::io_context io{1};

    // One timer per interval and loop walks a wheel of that interval's sockets; a member alone
    // for `aloneTurns` of its turns is closed (0: never).
    struct Pings {
        Pings(asio::io_context& io, std::chrono::milliseconds interval, uint32_t aloneTurns)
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
    Pings roomPings, pushPings;

    struct Side {
        std::weak_ptr<WsConn> conn;
        // Per side, not per socket: a new socket of the same side inherits the bucket.
        double tokens = kRingsPerSecond;
        std::chrono::steady_clock::time_point refilled = std::chrono::steady_clock::now();
    };
    using Room = std::array<Side, 2>;
    // Nodes stay put while the map grows, so a member's callbacks hold its room's address: two
    // pointers, which std::function keeps without allocating.
    std::unordered_map<std::string, Room> rooms;
    using RoomNode = std::unordered_map<std::string, Room>::value_type;

    static int sideOf(const Room& room, const WsConn& conn) {
        for (int s = 0; s < 2; ++s)
            if (room[s].conn.lock().get() == &conn)
                return s;
        return -1;
    }

    // Tells the members how many they are; a member alone starts counting its time alone.
    void announce(const Room& room) {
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

    void join(const std::string& id, int side, const std::shared_ptr<WsConn>& conn) {
        RoomNode& node = *rooms.try_emplace(id).first;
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
    void leave(RoomNode& node, const WsConn& conn) {
        Room& room = node.second;
        const int side = sideOf(room, conn);
        if (side < 0)
            return;
        room[side].conn.reset();
        if (room[0].conn.expired() && room[1].conn.expired()) {
            rooms.erase(rooms.find(node.first));
            return;
        }
        announce(room);
    }

    void ring(Room& room, const WsConn& conn) {
        const int side = sideOf(room, conn);
        if (side < 0)
            return;
        Side& me = room[side];
        const auto now = std::chrono::steady_clock::now();
        me.tokens = std::min<double>(kRingsPerSecond, me.tokens + std::chrono::duration<double>(now - me.refilled).count() * kRingsPerSecond);
        me.refilled = now;
        if (me.tokens < 1)
            return;
        me.tokens -= 1;
        if (auto other = room[1 - side].conn.lock())
            other->send(std::make_shared<const std::string>("ring"));
    }
};

// ---- websockets ------------------------------------------------------------------------------

WsConn::WsConn(tcp::socket socket, std::shared_ptr<ConnSlot> slot)
    : m_ws(std::move(socket)), m_slot(std::move(slot)) {}

void WsConn::accept(http::request<http::string_body> request, size_t maxFrame, KeepAliveWheel* keepalive,
                    std::function<void()> opened) {
    websocket::stream_base::timeout t{};
    // Bounds the opening and the closing handshakes; keep-alive while open is the wheel's.
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    m_ws.set_option(t);
    m_ws.read_message_max(maxFrame); // checked against each frame's header before its payload
    m_maxFrame = uint32_t(maxFrame);
    m_ws.auto_fragment(false);
    m_ws.write_buffer_bytes(512);
    // Pongs (and pings, and a close) count as hearing from the peer.
    m_ws.control_callback([this](websocket::frame_type, std::string_view) { m_heard = true; });
    if (!m_slot->claim(weak_from_this()))
        return finish(); // its place was taken back while it changed hands
    auto req = std::make_unique<http::request<http::string_body>>(std::move(request));
    auto& r = *req;
    m_ws.async_accept(r, [self = shared_from_this(), req = std::move(req), keepalive,
                          opened = std::move(opened)](beast::error_code ec) {
        if (ec)
            return self->finish();
        opened();
        if (keepalive && !self->m_closed) {
            self->m_wheel = keepalive;
            keepalive->add(*self);
        }
        self->read();
    });
}

void WsConn::keepAlive(uint32_t aloneTurns) {
    if (m_closed)
        return;
    if (!m_heard) {
        beast::error_code ignored;
        if (m_closing) {
            // Not even the closing handshake was answered: cut the connection.
            beast::get_lowest_layer(m_ws).close(ignored);
            return;
        }
        // Nothing since the last ping, not even its pong: the peer is gone. It leaves its room or
        // hub now and is told why (1001) if it still reads; the next turn cuts it if it does not
        // answer that either.
        if (auto closed = std::move(onClosed))
            closed(*this);
        onText = nullptr;
        dropQueue();
        m_pingDue = false;
        m_closing = std::make_unique<websocket::close_reason>(websocket::close_code::going_away);
        if (!m_writing)
            writeNext();
        return;
    }
    m_heard = false;
    if (m_closing)
        return; // no more pings once closing; Beast bounds the closing handshake
    if (m_alone && aloneTurns > 0 && ++m_aloneTurns >= aloneTurns) {
        close(websocket::close_code::normal, "alone too long");
        return;
    }
    m_pingDue = true;
    if (!m_writing)
        writeNext();
}

void WsConn::setAlone(bool alone) {
    m_alone = alone;
    m_aloneTurns = 0;
}

void WsConn::evict() {
    asio::post(m_ws.get_executor(), [self = shared_from_this()] {
        beast::error_code ignored;
        beast::get_lowest_layer(self->m_ws).close(ignored);
    });
}

void WsConn::read() {
    // Grows the message buffer by doubling, never past the cap the frame headers are held to.
    const size_t room = std::max<size_t>(m_msg.capacity(), 2 * m_msgSize);
    m_msg.resize(std::max(std::min<size_t>(room, m_maxFrame), m_msgSize + 1));
    m_ws.async_read_some(asio::buffer(m_msg.data() + m_msgSize, m_msg.size() - m_msgSize),
                         [self = shared_from_this()](beast::error_code ec, size_t n) {
        if (ec)
            return self->finish();
        self->m_heard = true;
        self->m_msgSize += n;
        if (!self->m_ws.is_message_done())
            return self->read();
        if (self->m_ws.got_text() && self->onText && !self->m_closing) {
            // A copy: the handler may replace itself.
            const auto handler = self->onText;
            handler(*self, std::string_view(self->m_msg.data(), self->m_msgSize));
        }
        self->m_msgSize = 0;
        if (self->m_msg.capacity() > std::string().capacity())
            std::string().swap(self->m_msg);
        self->read();
    });
}

void WsConn::send(Frame text) {
    asio::dispatch(m_ws.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
        if (self->m_closed || self->m_closing)
            return;
        if (self->m_out.size() - self->m_outHead >= kMaxQueuedFrames) {
            // A reader this far behind is gone or hostile; it does not get to hold our memory.
            beast::error_code ignored;
            beast::get_lowest_layer(self->m_ws).close(ignored);
            return;
        }
        self->m_out.push_back(std::move(text));
        if (!self->m_writing)
            self->writeNext();
    });
}

void WsConn::close(websocket::close_code code, std::string reason) {
    asio::dispatch(m_ws.get_executor(), [self = shared_from_this(), code, reason = std::move(reason)] {
        if (self->m_closed || self->m_closing)
            return;
        self->m_closing = std::make_unique<websocket::close_reason>(code, reason);
        if (!self->m_writing)
            self->writeNext();
    });
}

void WsConn::writeNext() {
    if (m_closed)
        return;
    const auto failed = [this] {
        dropQueue();
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).close(ignored);
    };
    if (m_pingDue && !m_closing) {
        m_pingDue = false;
        m_writing = true;
        m_ws.async_ping({}, [self = shared_from_this(), failed](beast::error_code ec) {
            self->m_writing = false;
            if (ec)
                return failed();
            self->writeNext();
        });
        return;
    }
    if (m_outHead == m_out.size()) {
        std::vector<Frame>().swap(m_out);
        m_outHead = 0;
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
    m_ws.async_write(asio::buffer(*m_out[m_outHead]), [self = shared_from_this(), failed](beast::error_code ec, size_t) {
        self->m_writing = false;
        if (self->m_outHead < self->m_out.size()) // else dropped while it was being sent
            self->m_out[self->m_outHead++].reset();
        if (ec)
            return failed();
        self->writeNext();
    });
}

// Frees the queued frames, but not the one a write is still sending: its completion frees it.
void WsConn::dropQueue() {
    if (m_writing && m_outHead < m_out.size()) {
        m_out.resize(m_outHead + 1);
        return;
    }
    std::vector<Frame>().swap(m_out);
    m_outHead = 0;
}

void WsConn::finish() {
    if (m_closed)
        return;
    m_closed = true;
    dropQueue();
    if (m_wheel)
        m_wheel->remove(*this);
    m_wheel = nullptr;
    if (auto closed = std::move(onClosed))
        closed(*this);
    onText = nullptr;
    beast::error_code ignored;
    beast::get_lowest_layer(m_ws).close(ignored);
}

void PushHub::add(const std::string& account, const std::shared_ptr<WsConn>& conn) {
    std::shared_ptr<WsConn> replaced;
    {
        std::lock_guard g(m_lock);
        auto& channels = m_channels[account];
        std::erase_if(channels, [](const std::weak_ptr<WsConn>& c) { return c.expired(); });
        if (channels.size() >= kPushChannelsPerAccount) {
            replaced = channels.front().lock();
            channels.erase(channels.begin());
        }
        channels.push_back(conn);
    }
    if (replaced)
        replaced->close(websocket::close_code::normal, "replaced"); // its own loop; it may take this lock
}

void PushHub::remove(const std::string& account, const WsConn* conn) {
    std::lock_guard g(m_lock);
    const auto it = m_channels.find(account);
    if (it == m_channels.end())
        return;
    std::erase_if(it->second, [conn](const std::weak_ptr<WsConn>& c) {
        const auto held = c.lock();
        return !held || held.get() == conn;
    });
    if (it->second.empty())
        m_channels.erase(it);
}

void PushHub::push(const std::string& account, WsConn::Frame frame) {
    std::vector<std::shared_ptr<WsConn>> targets;
    {
        std::lock_guard g(m_lock);
        if (const auto it = m_channels.find(account); it != m_channels.end())
            for (const auto& channel : it->second)
                if (auto c = channel.lock())
                    targets.push_back(std::move(c));
    }
    for (auto& c : targets)
        c->send(frame);
}

// ---- HTTP ------------------------------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession>, public Evictable {
public:
    HttpSession(Network& net, Network::Loop& loop, tcp::socket socket, std::string remote, std::shared_ptr<ConnSlot> slot)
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
                                [self = shared_from_this()] { self->readMore(Network::BodyTurns::kRead, true); });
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
        const long long more = (long long)(now - m_bodyHeld);
        // Added only when it fits, so a refused body never makes another look over the budget.
        long long held = m_limits.bodyBytes.load();
        do {
            if (held + more > m_limits.bodyBudget)
                return false;
        } while (!m_limits.bodyBytes.compare_exchange_weak(held, held + more));
        m_bodyHeld = now;
        return true;
    }
    void releaseBody() {
        m_limits.bodyBytes -= (long long)m_bodyHeld;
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
            self->m_stream.async_read_some(self->m_in.prepare(Network::BodyTurns::kRead), [self, left](beast::error_code ec, size_t n) {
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
    Network::Loop& m_loop;
    Network::Limits& m_limits;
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
        Network::Loop& owner = *m_net.m_loops[std::hash<std::string>{}(roomId) % m_net.m_loops.size()];
        tcp::socket socket = m_stream.release_socket();
        beast::error_code ec;
        const auto protocol = socket.local_endpoint(ec).protocol();
        const int fd = socket.release(ec);
        if (ec)
            return;
        asio::post(owner.io, [&owner, fd, protocol, request = std::move(request), roomId, side,
                              slot = m_slot]() mutable {
            tcp::socket moved(owner.io, protocol, fd);
            auto conn = std::make_shared<WsConn>(std::move(moved), slot);
            conn->accept(std::move(request), kRoomFrameBytes, &owner.roomPings.wheel, [&owner, conn, roomId, side] {
                owner.join(roomId, side, conn);
            });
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
    PushHub& hub = m_net.m_push;
    Api& api = m_net.m_api;
    const std::string header(request[http::field::authorization]);
    conn->accept(std::move(request), kPushFrameBytes, &m_loop.pushPings.wheel, [conn, header, &hub, &api] {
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
                    c->onClosed = [&hub, account](WsConn& closed) { hub.remove(account, &closed); };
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
        conn->onText = [authenticate, reject](WsConn&, std::string_view text) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size()))).object();
            if (o.value("type").toString() != "auth")
                return reject();
            authenticate(Api::accountOfToken(o.value("token").toString().toStdString()));
        };
        conn->onClosed = [timer](WsConn&) { timer->cancel(); };
    });
}

// ---- the core --------------------------------------------------------------------------------

Network::Network(const Settings& settings, Api& api, PushHub& push)
    : m_settings(settings), m_api(api), m_push(push), m_limits(std::make_shared<Limits>()) {
    m_limits->total = settings.maxConnections;
    m_limits->bodyBudget = (long long)settings.maxBodyBufferMb * 1024 * 1024;
    const int n = settings.threads > 0 ? settings.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    const std::chrono::milliseconds keepalive(settings.keepaliveMs);
    const auto aloneTurns = uint32_t((settings.roomAloneTimeoutMs + settings.keepaliveMs - 1) / settings.keepaliveMs);
    for (int i = 0; i < n; ++i)
        m_loops.push_back(std::make_unique<Loop>(keepalive, std::max(keepalive, std::chrono::milliseconds(30000)), aloneTurns));
}

Network::~Network() { stop(); }

quint16 Network::listen(std::string* error) {
    // Mass reconnects need descriptors: take what the hard limit allows.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    // The caps must bind before the descriptors run out: then a newcomer makes room by dropping
    // an idle connection, where running out would fail every accept until someone leaves.
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
        // Kept for what is not a connection: the store, the log, the mail relay, each loop's own.
        const long long reserved = 64 + 4 * (long long)m_loops.size();
        const auto usable = std::max<long long>(1, (long long)lim.rlim_cur - reserved);
        m_limits->total = int(std::min<long long>(m_limits->total, usable));
    }
    // One address gets a quarter of the total, so that it cannot take every place however it
    // keeps them. A small service (a few hundred places) has no cap per address, which would
    // shut out a household behind one address; there the biggest holder gives way when full.
    if (m_settings.maxConnectionsPerAddress > 0)
        m_limits->perAddress = m_settings.maxConnectionsPerAddress;
    else
        m_limits->perAddress = m_limits->total >= 256 ? m_limits->total / 4 : std::numeric_limits<int>::max();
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
    m_bodyTurns = std::make_unique<BodyTurns>(m_loops[0]->io, double(m_settings.bodyReadMbPerSecond) * 1024 * 1024);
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
