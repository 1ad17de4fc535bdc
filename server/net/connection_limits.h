#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace vm::cloud {

// What holds a connection's place in the service's limits; the limits close it to make room.
class Evictable {
public:
    virtual void evict() = 0; // closes soon; called under the limits' lock, from any thread

protected:
    ~Evictable() = default;
};

// Intrusive lists: a connection is linked in place, so that marking it idle or busy between
// requests costs no allocation. Tag tells a type's several links apart.
template <class Tag>
struct SlotLink {
    SlotLink* prev = nullptr;
    SlotLink* next = nullptr;
};
template <class T, class Tag>
class SlotList {
public:
    SlotList() { m_head.prev = m_head.next = &m_head; }
    SlotList(const SlotList&) = delete;
    SlotList& operator=(const SlotList&) = delete;
    T* front() { return m_head.next == &m_head ? nullptr : static_cast<T*>(m_head.next); }
    void pushBack(T& item) {
        SlotLink<Tag>& l = item;
        l.next = &m_head;
        l.prev = m_head.prev;
        m_head.prev->next = &l;
        m_head.prev = &l;
    }
    static bool linked(const T& item) { return static_cast<const SlotLink<Tag>&>(item).next != nullptr; }
    static void erase(T& item) {
        SlotLink<Tag>& l = item;
        if (!l.next)
            return;
        l.prev->next = l.next;
        l.next->prev = l.prev;
        l.prev = l.next = nullptr;
    }

private:
    SlotLink<Tag> m_head;
};
struct ByAge;
struct ByIdle;
struct ConnSlot;

// The connections of one client address.
struct AddressEntry {
    const std::string* name = nullptr; // the key of its entry
    int count = 0;
    SlotList<ConnSlot, ByAge> all;
    SlotList<ConnSlot, ByIdle> idle;
};

class ConnectionLimits;

// A connection's place: counted against the total and its address, linked into its address's
// connections (oldest first) and, while it waits for its next request, into its idle ones.
// Destroying it gives the place back.
struct ConnSlot : SlotLink<ByAge>, SlotLink<ByIdle> {
    ConnSlot(std::shared_ptr<ConnectionLimits> l, AddressEntry& a) : limits(std::move(l)), address(a) {}
    ConnSlot(const ConnSlot&) = delete;
    ~ConnSlot();

    // The holder from now on (the HTTP session, then its websocket); false when the slot was
    // taken back before it had one, and the holder is to close at once.
    bool claim(std::weak_ptr<Evictable> holder);

    std::shared_ptr<ConnectionLimits> limits;
    AddressEntry& address;
    std::weak_ptr<Evictable> holder;
    bool evicted = false;
};

// How many connections the service holds, in total and per client address, and how many bytes
// of request bodies. Safe from any thread. Held by shared pointer: every slot keeps it alive.
class ConnectionLimits : public std::enable_shared_from_this<ConnectionLimits> {
public:
    ConnectionLimits(int total, int perAddress, long long bodyBudget)
        : total(total), perAddress(perAddress), bodyBudget(bodyBudget) {}

    int total, perAddress;
    long long bodyBudget;

    // A place for a new connection from `address`, or nothing: over the address's cap, or full
    // with nothing to take back. When full, the address holding the most connections gives up
    // its oldest, an idle keep-alive one if it has one, so that one client filling the service
    // with sockets that are never idle (websockets) cannot shut everyone else out.
    std::shared_ptr<ConnSlot> admit(const std::string& address);
    // Between requests a connection is idle: the first an address gives up when full.
    void markIdle(ConnSlot& s);
    void markBusy(ConnSlot& s);

    // Bytes of request bodies read and not yet handed on, over every connection: each body is
    // capped on its own, and this keeps many of them from holding all the memory. holdBody
    // counts `more` only when it fits the budget.
    bool holdBody(long long more);
    void releaseBody(long long bytes) { m_bodyBytes -= bytes; }

    int open() const;

private:
    friend struct ConnSlot;
    void release(ConnSlot& s);
    void recount(AddressEntry& a, int by);
    bool makeRoom(std::shared_ptr<Evictable>& evicted);

    std::atomic<long long> m_bodyBytes{0};
    mutable std::mutex m_lock;
    int m_open = 0;
    std::unordered_map<std::string, AddressEntry> m_byAddress; // nodes stay put: slots point at them
    // The addresses by how many connections they hold, to find the biggest when full.
    std::set<std::pair<int, AddressEntry*>> m_byCount;
};

} // namespace vm::cloud
