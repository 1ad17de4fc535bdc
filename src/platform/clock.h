#pragma once

#include "platform/date.h"

#include <QtGlobal>
#include <functional>

namespace vm {

// Every "now" and every sleep goes through a Clock, so tests can run timers, debounces and
// back-offs in virtual time. The real clock is Clock::system(); tests use VirtualClock.
class Clock {
public:
    // Suspending time stops while the machine sleeps; continuous time keeps counting.
    enum class Kind { Suspending, Continuous };
    using TimerId = quint64;

    virtual ~Clock() = default;

    // Wall-clock time. May jump (the user sets the clock); never use it for intervals alone.
    virtual Date now() const = 0;
    // Monotonic seconds since an arbitrary origin.
    virtual double uptime(Kind kind = Kind::Suspending) const = 0;

    // Calls fn once, on the thread that owns the clock's event loop, after `seconds` of `kind`
    // time (negative counts as zero). Returns an id for cancel().
    virtual TimerId schedule(double seconds, Kind kind, std::function<void()> fn) = 0;
    // Cancelling an unknown or already fired timer does nothing.
    virtual void cancel(TimerId id) = 0;

    // The process's real clock (lives on the main thread).
    static Clock& system();
};

} // namespace vm
