#pragma once

#include "errors.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vm::cloud {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

inline constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;

// A request as the endpoints see it, read whole.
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

// The answer to a request that failed: {"error": {"code", "reason"[, "retryAfter"]}}.
inline HttpAnswer errorAnswer(const Error& e) {
    return {e.status(), "{\"error\":" + e.json() + '}', {}, Error::carriesRetryAfter(e.code) ? e.retryAfter : 0};
}

} // namespace vm::cloud
