#include "net/network.h"

#include "client_address.h"
#include "net/http_session.h"

#include <algorithm>
#include <limits>
#include <sys/resource.h>

namespace vm::cloud {

Network::Network(const Settings& settings, Api& api, PushHub& push)
    : m_settings(settings), m_api(api), m_push(push),
      m_limits(std::make_shared<ConnectionLimits>(settings.maxConnections, 0,
                                                  (long long)settings.maxBodyBufferMb * 1024 * 1024)) {
    const int n = settings.threads > 0 ? settings.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    const std::chrono::milliseconds keepalive(settings.keepaliveMs);
    const auto aloneTurns = uint32_t((settings.roomAloneTimeoutMs + settings.keepaliveMs - 1) / settings.keepaliveMs);
    for (int i = 0; i < n; ++i)
        m_loops.push_back(std::make_unique<EventLoop>(keepalive, std::max(keepalive, std::chrono::milliseconds(30000)), aloneTurns));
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
    EventLoop& next = *m_loops[m_next++ % m_loops.size()];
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

void Network::adopt(EventLoop& loop, tcp::socket socket) {
    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    // Every per-address limit (connections, body reading, new accounts, mails) counts under it.
    const std::string address = clientKey(remote.address());
    auto slot = m_limits->admit(address);
    if (!slot)
        return; // closed at once: over the cap for this address or in total
    socket.set_option(tcp::no_delay(true), ec);
    asio::post(loop.io, [this, &loop, socket = std::move(socket), address, slot]() mutable {
        startHttpSession(*this, loop, std::move(socket), address, slot);
    });
}

void Network::start() {
    for (auto& loop : m_loops) {
        EventLoop* l = loop.get();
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
