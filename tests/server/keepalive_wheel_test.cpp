// The loops' keep-alive schedule on its own, driven tick by tick: no service, no clock.
#include "net/keepalive_wheel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace vm::test {
namespace {

using cloud::KeepAliveWheel;

struct Socket : KeepAliveWheel::Member {
    int id = 0;
    std::vector<int> visits; // the ticks it was visited on
};

// Runs `ticks` ticks, recording on each member the tick it was visited on; `joins` adds members
// before the given ticks. Returns how many members each tick visited.
std::vector<size_t> run(KeepAliveWheel& wheel, std::deque<Socket>& sockets, int ticks,
                        const std::multimap<int, int>& joins = {}) {
    std::vector<size_t> perTick;
    for (int t = 0; t < ticks; ++t) {
        for (auto [from, to] = joins.equal_range(t); from != to; ++from)
            for (int i = 0; i < from->second; ++i) {
                sockets.emplace_back().id = int(sockets.size());
                wheel.add(sockets.back());
            }
        size_t n = 0;
        wheel.tick([&](KeepAliveWheel::Member& m) {
            static_cast<Socket&>(m).visits.push_back(t);
            ++n;
        });
        perTick.push_back(n);
    }
    return perTick;
}

TEST(KeepAliveWheel, EveryMemberIsVisitedOncePerRevolutionWhenEverItJoined) {
    struct Case {
        size_t buckets;
        std::multimap<int, int> joins; // tick -> members joining before it
    };
    const Case cases[] = {
        {1, {{0, 3}, {2, 1}}},
        {10, {{0, 1}}},
        {10, {{0, 25}, {3, 7}, {9, 1}, {10, 4}, {17, 30}}},
        {64, {{5, 500}, {40, 130}, {63, 2}, {64, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buckets);
        std::deque<Socket> sockets; // outlives the wheel that links them
        KeepAliveWheel wheel(c.buckets);
        const int revolutions = 5;
        const int last = std::prev(c.joins.end())->first;
        run(wheel, sockets, last + revolutions * int(c.buckets), c.joins);
        // Which tick each member joined before, in joining order.
        std::vector<int> joinedAt;
        for (const auto& [tick, count] : c.joins)
            joinedAt.insert(joinedAt.end(), size_t(count), tick);
        ASSERT_EQ(sockets.size(), joinedAt.size());
        for (const Socket& s : sockets) {
            const int joined = joinedAt[size_t(s.id)];
            ASSERT_FALSE(s.visits.empty()) << s.id;
            // First visit within one interval of joining, then exactly one interval apart.
            EXPECT_LT(s.visits.front() - joined, int(c.buckets)) << s.id;
            for (size_t i = 1; i < s.visits.size(); ++i)
                EXPECT_EQ(s.visits[i] - s.visits[i - 1], int(c.buckets)) << s.id;
            EXPECT_GE(s.visits.size(), size_t(revolutions)) << s.id;
        }
        EXPECT_EQ(wheel.size(), sockets.size());
    }
}

TEST(KeepAliveWheel, ABurstOfMembersIsSpreadOverTheInterval) {
    // A mass reconnect: every socket joins within one tick, yet no tick pings more than its share.
    for (const auto& [buckets, members] : std::vector<std::pair<size_t, int>>{{64, 1000}, {64, 40}, {10, 10007}}) {
        std::deque<Socket> sockets;
        KeepAliveWheel wheel(buckets);
        const auto perTick = run(wheel, sockets, int(buckets) * 2, {{0, members}});
        const size_t share = (size_t(members) + buckets - 1) / buckets;
        for (size_t n : perTick)
            EXPECT_LE(n, share) << buckets << " buckets, " << members << " members";
        const size_t idleTicks = size_t(std::count(perTick.begin(), perTick.end(), 0));
        EXPECT_EQ(idleTicks, size_t(members) < buckets ? 2 * (buckets - size_t(members)) : 0);
    }
}

TEST(KeepAliveWheel, AVisitMayDropAnyMemberAndDroppedOnesAreNeverVisitedAgain) {
    std::deque<Socket> sockets(12);
    KeepAliveWheel wheel(4);
    int firsts = 0;
    wheel.onFirst = [&] { ++firsts; };
    for (size_t i = 0; i < sockets.size(); ++i) {
        sockets[i].id = int(i);
        wheel.add(sockets[i]);
        wheel.add(sockets[i]); // joining twice changes nothing
    }
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(wheel.size(), 12u);
    // Bucket 0 holds 0, 4 and 8. Visiting 0 drops itself and 4 (due later this very tick) and
    // 5 (in another bucket); visiting 8 drops 2 (due later this revolution).
    std::vector<int> seen;
    const auto visit = [&](KeepAliveWheel::Member& m) {
        auto& s = static_cast<Socket&>(m);
        seen.push_back(s.id);
        if (s.id == 0)
            for (int drop : {0, 4, 5})
                wheel.remove(sockets[size_t(drop)]);
        if (s.id == 8)
            wheel.remove(sockets[2]);
    };
    for (int t = 0; t < 8; ++t)
        wheel.tick(visit);
    const std::set<int> dropped{0, 2, 4, 5};
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 1);
    for (int id : dropped)
        if (id != 0)
            EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << id;
    for (int id = 0; id < 12; ++id)
        if (!dropped.count(id))
            EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 2) << id;
    EXPECT_EQ(wheel.size(), 8u);
    for (int id : dropped)
        EXPECT_FALSE(sockets[size_t(id)].linked());

    // Emptied and filled again: the owner hears of the first member once more.
    for (auto& s : sockets)
        wheel.remove(s);
    EXPECT_EQ(wheel.size(), 0u);
    wheel.add(sockets[3]);
    EXPECT_EQ(firsts, 2);
}

} // namespace
} // namespace vm::test
