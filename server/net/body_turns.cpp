/*
 * Meters body reads with a token bucket: take runs a read at once or queues it by address, and a
 * one-shot timer leads to tick, which posts queued reads to their loops. Reads are charged later
 * through spent, so the balance can go negative until refill catches up. One mutex guards balance
 * and queues.
 */
#include "net/body_turns.h"

#include <boost/asio/post.hpp>
#include <algorithm>
#include <vector>

namespace vm::cloud {

BodyTurns::BodyTurns(boost::asio::io_context& io, double bytesPerSecond, Clock now)
    : m_timer(io), m_now(std::move(now)), m_rate(bytesPerSecond), m_burst(std::max<double>(kRead, bytesPerSecond / 100)),
      m_tokens(m_burst), m_refilled(m_now()) {}

void BodyTurns::take(const AddressEntry* from, boost::asio::any_io_executor loop, std::function<void()> read) {
    std::unique_lock g(m_lock);
    refill();
    if (m_waiting == 0 && m_tokens > 0) {
        // Unlocked first, since a read that calls spent or take would deadlock on this
        // non-recursive mutex.
        g.unlock();
        return read();
    }
    auto& queue = m_queues[from];
    // An address sits in m_turn once, however many reads it has queued.
    if (queue.empty())
        m_turn.push_back(from);
    queue.push_back({std::move(loop), std::move(read)});
    ++m_waiting;
    if (!m_armed)
        arm();
}

void BodyTurns::spent(size_t bytes) {
    std::lock_guard g(m_lock);
    m_tokens -= double(bytes);
}

void BodyTurns::refill() {
    const auto now = m_now();
    m_tokens = std::min(m_burst, m_tokens + std::chrono::duration<double>(now - m_refilled).count() * m_rate);
    m_refilled = now;
}

void BodyTurns::arm() {
    m_armed = true;
    // Waits until one full read is affordable: at 1,000,000 bytes/s and -34,464 tokens, 0.1 s.
    const double seconds = std::max(0.001, (double(kRead) - m_tokens) / m_rate);
    m_timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
    m_timer.async_wait([this](boost::system::error_code ec) {
        if (!ec)
            tick();
    });
}

// Gives the addresses waiting one read each, in turn, for as much as the budget has.
void BodyTurns::tick() {
    std::vector<Waiter> due;
    {
        std::lock_guard g(m_lock);
        m_armed = false;
        refill();
        // Only a local estimate is reduced; 100,000 tokens release two reads.
        for (double left = m_tokens; left > 0 && !m_turn.empty(); left -= double(kRead)) {
            const AddressEntry* who = m_turn.front();
            m_turn.pop_front();
            const auto it = m_queues.find(who);
            due.push_back(std::move(it->second.front()));
            it->second.pop_front();
            --m_waiting;
            if (it->second.empty())
                m_queues.erase(it);
            else
                m_turn.push_back(who);
        }
        if (m_waiting > 0)
            arm();
    }
    for (Waiter& w : due)
        boost::asio::post(w.loop, std::move(w.read));
}

} // namespace vm::cloud
