#pragma once

#include "pairing/pairing_records.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "state/live_room.h"

#include <QUrl>

#include <memory>

namespace vm {

// The live room over the websocket bell, at the live-room address `baseUrl`
// (liveRoomURL() of the app's settings).
std::unique_ptr<LiveRoom> makeWebSocketLiveRoom(const SymmetricKey& key, Pairing::Role role,
                                                const QUrl& baseUrl, Clock& clock);

} // namespace vm
