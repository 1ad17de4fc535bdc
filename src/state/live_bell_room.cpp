#include "state/live_bell_room.h"

namespace vm {

// Replaced by the websocket bell once it lands.
std::unique_ptr<LiveRoom> makeWebSocketLiveRoom(const SymmetricKey&, Pairing::Role, Clock&) { return nullptr; }

} // namespace vm
