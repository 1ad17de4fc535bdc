/*
 * Turns an upgraded websocket into a push channel of one account and sends frames to the live
 * channels of that account. The account comes from the Authorization header or, without one, from
 * the first text frame; only after the API admits it does the connection join the hub and get its
 * ready message. The hub keeps weak pointers by account under one lock, so registering a
 * connection does not keep it alive. Closing an admitted connection removes it again.
 */
#include "net/push_channels.h"

#include "api.h"
#include "json_text.h"

namespace vm::cloud {

namespace {

constexpr size_t kPushFrameBytes = 4096;
constexpr auto kPushAuthTimeout = std::chrono::seconds(10);

WsConn::Frame textFrame(std::string_view text) { return std::make_shared<const std::string>(text); }

// Clearing onText stops later frames from being treated as an attempt to authenticate, and makes a
// running auth timer do nothing when it fires. The error frame goes before the close so that the
// client gets the code as well as the reason.
void refuse(const std::weak_ptr<WsConn>& weak, const Error& e) {
    if (auto c = weak.lock()) {
        c->onText = nullptr;
        c->send(textFrame("{\"error\":" + e.json() + ",\"type\":\"error\"}"));
        c->close(websocket::close_code::policy_error, e.reason.toStdString());
    }
}

void reject(const std::weak_ptr<WsConn>& weak) {
    refuse(weak, Error{Code::NotAuthenticated, "not authenticated"});
}

// The channel belongs to `account` from now on: it joins the hub once the account is admitted.
void admit(const std::weak_ptr<WsConn>& weak, std::optional<std::string> account, PushHub& hub, Api& api,
           const std::string& remote) {
    auto c = weak.lock();
    if (!c)
        return;
    if (!account)
        return reject(weak);
    c->onText = nullptr;
    api.admitAccount(*account, remote, c->executor(), [weak, account = *account, &hub](std::optional<Error> e) {
        // Admission may finish after the client has left, so the weak pointer is locked anew.
        auto c = weak.lock();
        if (!c)
            return;
        if (e)
            return refuse(weak, *e);
        // Joining comes before the ready message: a client that has seen it misses no later push
        // for want of being registered.
        hub.add(account, c);
        c->onClosed = [&hub, account](WsConn& closed) { hub.remove(account, &closed); };
        c->send(textFrame(R"({"type":"ready"})"));
    });
}

} // namespace

void PushHub::add(const std::string& account, const std::shared_ptr<WsConn>& conn) {
    std::shared_ptr<WsConn> replaced;
    {
        std::lock_guard g(m_lock);
        auto& channels = m_channels[account];
        // Dead entries go before the count, or they could cost a live channel its place. New
        // channels join at the back, so the front is the oldest.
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
    // Matching by pointer spares the account's other channels; a connection already replaced in
    // add simply finds no match.
    std::erase_if(it->second, [conn](const std::weak_ptr<WsConn>& c) {
        const auto held = c.lock();
        return !held || held.get() == conn;
    });
    if (it->second.empty())
        m_channels.erase(it);
}

void PushHub::push(const std::string& account, WsConn::Frame frame) {
    // Strong pointers are collected under the lock and used after it, so sending does not hold up
    // add or remove.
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
void openPushChannel(const std::shared_ptr<WsConn>& conn, http::request<http::string_body> request, PushHub& hub,
                     Api& api, KeepAliveWheel& keepalive, std::string remote) {
    // Copied out first, because the request is moved into accept.
    std::string header(request[http::field::authorization]);
    conn->accept(std::move(request), kPushFrameBytes, &keepalive,
                 [conn, header = std::move(header), &hub, &api, remote = std::move(remote)] {
                     authenticatePushChannel(conn, header, hub, api, remote);
                 });
}

void authenticatePushChannel(const std::shared_ptr<WsConn>& conn, const std::string& authorization, PushHub& hub,
                             Api& api, const std::string& remote) {
    std::weak_ptr<WsConn> weak = conn;
    // A header that yields no account is rejected at once, with no second chance by frame.
    if (!authorization.empty())
        return admit(weak, Api::accountOfHeader(authorization), hub, api, remote);
    // Without the header the first text frame must authenticate the channel.
    auto timer = std::make_shared<asio::steady_timer>(conn->executor(), kPushAuthTimeout);
    timer->async_wait([timer, weak](beast::error_code ec) {
        auto c = weak.lock();
        if (!ec && c && c->onText)
            reject(weak);
    });
    conn->onText = [&hub, &api, remote](WsConn& c, std::string_view text) {
        const auto frame = parseJson(text);
        const json::value* type = member(frame ? &*frame : nullptr, "type");
        if (!type || !type->is_string() || type->get_string() != "auth")
            return reject(c.weak_from_this());
        const json::value* token = member(&*frame, "token");
        const std::string_view given = token && token->is_string() ? std::string_view(token->get_string()) : "";
        admit(c.weak_from_this(), Api::accountOfToken(given), hub, api, remote);
    };
    // Cancelling completes the wait with an error, which releases the timer its own handler holds.
    // Admission replaces this callback; the timer then runs out and finds onText empty.
    conn->onClosed = [timer](WsConn&) { timer->cancel(); };
}

} // namespace vm::cloud
