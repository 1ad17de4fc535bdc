/*
 * Puts a LiveBell behind the LiveRoom interface, and only the factory at the end is visible
 * outside. Each call passes straight to the bell, which the adapter holds by value, so the bell
 * ends with the room.
 */
#include "state/live_bell_room.h"

#include "mailbox/live_bell.h"

namespace vm {

namespace {

class WebSocketLiveRoom final : public LiveRoom {
public:
    WebSocketLiveRoom(const SymmetricKey& key, Pairing::Role role, const QUrl& baseUrl, Clock& clock)
        : bell_(key.bytes(), role, baseUrl, clock) {}

    void start(std::function<void()> onCheck, std::function<void(const QString&)> onNote) override {
        // Both callbacks are in place before the bell starts, so nothing it reports while starting
        // is missed.
        bell_.onCheck = std::move(onCheck);
        bell_.onNote = std::move(onNote);
        bell_.start();
    }
    bool partnerHere() const override { return bell_.partnerHere(); }
    void ring() override { bell_.ring(); }
    bool dropConnection() override {
        QWebSocket* socket = bell_.socket();
        if (!socket)
            return false;
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        return true;
    }

private:
    LiveBell bell_;
};

} // namespace

std::unique_ptr<LiveRoom> makeWebSocketLiveRoom(const SymmetricKey& key, Pairing::Role role,
                                                const QUrl& baseUrl, Clock& clock) {
    return std::make_unique<WebSocketLiveRoom>(key, role, baseUrl, clock);
}

} // namespace vm
