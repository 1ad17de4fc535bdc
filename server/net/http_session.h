#pragma once

#include "net/connection_limits.h"
#include "net/http.h"

#include <memory>
#include <string>

namespace vm::cloud {

class Network;
struct EventLoop;

// Serves HTTP/1.1 on an accepted socket (on `loop`, from `remote`) until it closes or upgrades
// to a websocket: requests go to the API, websockets to their room or the push hub.
void startHttpSession(Network& net, EventLoop& loop, tcp::socket socket, std::string remote,
                      std::shared_ptr<ConnSlot> slot);

} // namespace vm::cloud
