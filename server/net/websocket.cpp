#include "net/websocket.h"

#include <algorithm>

namespace vm::cloud {

namespace {

constexpr size_t kMaxQueuedFrames = 256;

} // namespace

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

} // namespace vm::cloud
