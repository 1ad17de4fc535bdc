#pragma once

#include <QString>

#include <functional>

namespace vm {

// What the couple state needs of the live room it shares with the partner's machine: whether
// the partner is there, a ring after an upload, and a way to drop the connection on wake so it
// is made afresh. The app uses the websocket bell; tests use a fake.
class LiveRoom {
public:
    virtual ~LiveRoom() = default;

    // Wires the two callbacks and connects (once; later calls do nothing). onCheck asks for a
    // sync now; onNote hands a line for the log.
    virtual void start(std::function<void()> onCheck, std::function<void(const QString&)> onNote) = 0;
    virtual bool partnerHere() const = 0;
    // Tells the partner to check now; does nothing unless the partner is here.
    virtual void ring() = 0;
    // Closes the current connection, if any, as "going away"; the room reconnects by itself.
    // Returns whether there was one.
    virtual bool dropConnection() = 0;
};

} // namespace vm
