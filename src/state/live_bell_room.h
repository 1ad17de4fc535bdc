#pragma once

#include "pairing/pairing_records.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "state/live_room.h"

#include <memory>

namespace vm {

// The live room over the websocket bell, at the app's live-room address.
std::unique_ptr<LiveRoom> makeWebSocketLiveRoom(const SymmetricKey& key, Pairing::Role role,
                                                Clock& clock);

} // namespace vm
