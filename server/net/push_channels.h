#pragma once

#include "net/websocket.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vm::cloud {

class Api;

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

// Completes the handshake of a push channel (on its own loop, pinged by `keepalive`), then
// authenticates it (see authenticatePushChannel) and adds it to the hub.
void openPushChannel(const std::shared_ptr<WsConn>& conn, http::request<http::string_body> request, PushHub& hub,
                     Api& api, KeepAliveWheel& keepalive, std::string remote);

// A channel opened with an Authorization header is authenticated by it; one without must send
// {"type":"auth","token"} as its first text frame within a few seconds. Then the account is
// admitted through the same door as over HTTP (a new one counts against its client address,
// `remote`), the channel joins the hub and is told {"type":"ready"}; a bad token gets error 9,
// a new account past the address's allowance error 7, and the channel is closed.
void authenticatePushChannel(const std::shared_ptr<WsConn>& conn, const std::string& authorization, PushHub& hub,
                             Api& api, const std::string& remote);

} // namespace vm::cloud
