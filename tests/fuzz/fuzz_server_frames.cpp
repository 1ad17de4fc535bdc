// Websocket frames from a client, through the same stream settings and frame handlers the live
// room and the push channel use: a handshake, then arbitrary bytes as frames.

#include "api.h"
#include "json_text.h"

#include <boost/asio/local/stream_protocol.hpp>

using namespace vm::cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32 * 1024) // stays within the socket buffer: written whole before the reads
        return 0;
    asio::io_context io;
    asio::local::stream_protocol::socket client(io), server(io);
    asio::local::connect_pair(client, server);
    static const std::string upgrade =
        "GET /v1/room/0000000000000000000000000000000000000000000000000000000000000000?me=inviter HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    beast::error_code ec;
    asio::write(client, asio::buffer(upgrade), ec);
    asio::write(client, asio::buffer(data, size), ec);
    client.shutdown(asio::socket_base::shutdown_send, ec);

    websocket::stream<asio::local::stream_protocol::socket&> ws(server);
    ws.read_message_max(1024);
    ws.auto_fragment(false);
    ws.accept(ec);
    if (ec)
        return 0;
    for (int frames = 0; frames < 256; ++frames) {
        beast::flat_buffer in;
        ws.read(in, ec);
        if (ec)
            break;
        const std::string text = beast::buffers_to_string(in.data());
        // The room's frame handler looks for exactly "ring"; the push channel's for an auth frame.
        if (text == "ring")
            continue;
        const auto frame = parseJson(text);
        const json::value* type = member(frame ? &*frame : nullptr, "type");
        const json::value* token = member(frame ? &*frame : nullptr, "token");
        if (type && type->is_string() && type->get_string() == "auth" && token && token->is_string())
            Api::accountOfToken(std::string_view(token->get_string()));
    }
    return 0;
}
