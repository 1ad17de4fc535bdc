#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace vm::cloud {

// The keep-alive schedule of one loop: members sit in a ring of buckets and each tick visits one
// bucket, so every member is visited once per revolution (one interval) by a single timer, and a
// burst of new members is dealt round the buckets instead of coming due together. Members are
// linked in place (no allocation per member); all calls come from the loop's own thread.
class KeepAliveWheel {
public:
    class Member {
    public:
        Member() = default;
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;
        bool linked() const { return m_next != nullptr; }

    private:
        friend class KeepAliveWheel;
        void unlink() {
            m_prev->m_next = m_next;
            m_next->m_prev = m_prev;
            m_prev = m_next = nullptr;
        }
        void linkBefore(Member& at) {
            m_next = &at;
            m_prev = at.m_prev;
            at.m_prev->m_next = this;
            at.m_prev = this;
        }
        Member* m_prev = nullptr;
        Member* m_next = nullptr;
    };

    explicit KeepAliveWheel(size_t buckets) : m_buckets(buckets) {
        for (Member& head : m_buckets)
            head.m_prev = head.m_next = &head;
    }
    KeepAliveWheel(const KeepAliveWheel&) = delete;
    KeepAliveWheel& operator=(const KeepAliveWheel&) = delete;
    ~KeepAliveWheel() {
        for (Member& head : m_buckets)
            while (head.m_next != &head)
                head.m_next->unlink();
    }

    size_t buckets() const { return m_buckets.size(); }
    size_t size() const { return m_size; }

    // Called when the first member joins an empty wheel: the owner starts ticking then, and
    // stops once a tick leaves the wheel empty, so an idle loop does not wake for nothing.
    std::function<void()> onFirst;

    void add(Member& m) {
        if (m.linked())
            return;
        m.linkBefore(m_buckets[m_deal]);
        m_deal = (m_deal + 1) % m_buckets.size();
        if (++m_size == 1 && onFirst)
            onFirst();
    }
    void remove(Member& m) {
        if (!m.linked())
            return;
        m.unlink();
        --m_size;
    }

    // Visits the members of the current bucket and moves on to the next. `visit` may remove any
    // member, the visited one included.
    template <class Visit>
    void tick(Visit&& visit) {
        Member& head = m_buckets[m_cursor];
        m_cursor = (m_cursor + 1) % m_buckets.size();
        // Detach the bucket first: each member goes back before its visit, so whatever the visit
        // removes, the walk only ever touches members still due this tick.
        Member due;
        due.m_prev = due.m_next = &due;
        if (head.m_next != &head) {
            due.m_next = head.m_next;
            due.m_prev = head.m_prev;
            due.m_next->m_prev = &due;
            due.m_prev->m_next = &due;
            head.m_prev = head.m_next = &head;
        }
        while (due.m_next != &due) {
            Member& m = *due.m_next;
            m.unlink();
            m.linkBefore(head);
            visit(m);
        }
        due.m_prev = due.m_next = nullptr;
    }

private:
    std::vector<Member> m_buckets; // list heads; never resized after construction
    size_t m_cursor = 0;           // the bucket the next tick visits
    size_t m_deal = 0;             // the bucket the next member joins
    size_t m_size = 0;
};

} // namespace vm::cloud
