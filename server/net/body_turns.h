#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace vm::cloud {

struct AddressEntry;

// Request bodies are read at up to a budget of bytes per second in total. Past it the service is
// saturated, and the client addresses take turns, one read each: a client streaming bodies as
// fast as it can then gets the share of one that sends a small request, and what it sends beyond
// that waits in its own socket (slowing it down) instead of taking the loops from everyone else.
// A read is counted once it is done, so a connection waiting for bytes holds nothing back.
class BodyTurns {
public:
    static constexpr size_t kRead = 64 * 1024; // one turn: the largest read of a body
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The timer that hands out turns runs on `io`; `now` reads the clock the budget refills by.
    BodyTurns(boost::asio::io_context& io, double bytesPerSecond, Clock now = &std::chrono::steady_clock::now);

    // Runs `read` on `loop`: at once while under the budget with nobody waiting, else in its
    // address's turn.
    void take(const AddressEntry* from, boost::asio::any_io_executor loop, std::function<void()> read);
    // What a read took.
    void spent(size_t bytes);

private:
    struct Waiter {
        boost::asio::any_io_executor loop;
        std::function<void()> read;
    };
    void refill();
    void arm();
    void tick();

    std::mutex m_lock;
    boost::asio::steady_timer m_timer;
    const Clock m_now;
    const double m_rate, m_burst;
    double m_tokens;
    std::chrono::steady_clock::time_point m_refilled;
    bool m_armed = false;
    size_t m_waiting = 0;
    std::unordered_map<const AddressEntry*, std::deque<Waiter>> m_queues;
    std::deque<const AddressEntry*> m_turn; // the addresses waiting, next first
};

} // namespace vm::cloud
