#include "net/connection_limits.h"

namespace vm::cloud {

std::shared_ptr<ConnSlot> ConnectionLimits::admit(const std::string& address) {
    std::shared_ptr<Evictable> evicted; // let go of after the lock: it may be the last hold on its slot
    std::lock_guard g(m_lock);
    auto [it, fresh] = m_byAddress.try_emplace(address);
    AddressEntry& mine = it->second;
    mine.name = &it->first;
    if (mine.count >= perAddress || (m_open >= total && !makeRoom(evicted))) {
        if (fresh)
            m_byAddress.erase(it);
        return nullptr;
    }
    auto slot = std::make_shared<ConnSlot>(shared_from_this(), mine);
    mine.all.pushBack(*slot);
    recount(mine, +1);
    ++m_open;
    return slot;
}

void ConnectionLimits::markIdle(ConnSlot& s) {
    std::lock_guard g(m_lock);
    if (SlotList<ConnSlot, ByAge>::linked(s) && !SlotList<ConnSlot, ByIdle>::linked(s))
        s.address.idle.pushBack(s);
}

void ConnectionLimits::markBusy(ConnSlot& s) {
    std::lock_guard g(m_lock);
    SlotList<ConnSlot, ByIdle>::erase(s);
}

bool ConnectionLimits::holdBody(long long more) {
    // Added only when it fits, so a refused body never makes another look over the budget.
    long long held = m_bodyBytes.load();
    do {
        if (held + more > bodyBudget)
            return false;
    } while (!m_bodyBytes.compare_exchange_weak(held, held + more));
    return true;
}

int ConnectionLimits::open() const {
    std::lock_guard g(m_lock);
    return m_open;
}

void ConnectionLimits::release(ConnSlot& s) {
    std::lock_guard g(m_lock);
    SlotList<ConnSlot, ByAge>::erase(s);
    SlotList<ConnSlot, ByIdle>::erase(s);
    --m_open;
    AddressEntry& a = s.address;
    recount(a, -1);
    if (a.count == 0)
        m_byAddress.erase(m_byAddress.find(*a.name));
}

void ConnectionLimits::recount(AddressEntry& a, int by) {
    if (a.count > 0)
        m_byCount.erase({a.count, &a});
    a.count += by;
    if (a.count > 0)
        m_byCount.insert({a.count, &a});
}

// Takes back one connection of the biggest holder; a connection already taken back but not
// yet closed still counts, so the walk goes on to the next address when one has none left.
bool ConnectionLimits::makeRoom(std::shared_ptr<Evictable>& evicted) {
    for (auto it = m_byCount.rbegin(); it != m_byCount.rend(); ++it) {
        AddressEntry& a = *it->second;
        ConnSlot* victim = a.idle.front();
        if (!victim)
            victim = a.all.front();
        if (!victim)
            continue;
        SlotList<ConnSlot, ByAge>::erase(*victim);
        SlotList<ConnSlot, ByIdle>::erase(*victim);
        victim->evicted = true;
        evicted = victim->holder.lock();
        if (evicted)
            evicted->evict(); // it gives back its slot when it closes
        return true;
    }
    return false;
}

ConnSlot::~ConnSlot() { limits->release(*this); }

bool ConnSlot::claim(std::weak_ptr<Evictable> h) {
    std::lock_guard g(limits->m_lock);
    holder = std::move(h);
    return !evicted;
}

} // namespace vm::cloud
