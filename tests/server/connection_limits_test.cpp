// The service's connection caps and eviction, driven without sockets: holders stand in for
// the HTTP sessions and websockets that would close when evicted.
#include "net/connection_limits.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vm::test {
namespace {

using cloud::ConnectionLimits;
using cloud::ConnSlot;
using cloud::Evictable;

struct Holder : Evictable {
    void evict() override { ++evictions; }
    int evictions = 0;
};

// A connection as the network core keeps one: its slot, claimed by a holder.
struct Conn {
    std::shared_ptr<ConnSlot> slot;
    std::shared_ptr<Holder> holder = std::make_shared<Holder>();
};

struct Limits {
    std::shared_ptr<ConnectionLimits> limits;
    std::map<std::string, Conn> conns; // by a name of the test's choosing

    Limits(int total, int perAddress) : limits(std::make_shared<ConnectionLimits>(total, perAddress, 0)) {}

    // Admits a connection from `address` under `name`; false when refused.
    bool connect(const std::string& name, const std::string& address) {
        Conn c;
        c.slot = limits->admit(address);
        if (!c.slot)
            return false;
        EXPECT_TRUE(c.slot->claim(c.holder));
        conns[name] = std::move(c);
        return true;
    }
    void close(const std::string& name) { conns.erase(name); }
    std::vector<std::string> evicted() const {
        std::vector<std::string> out;
        for (const auto& [name, c] : conns)
            if (c.holder->evictions > 0)
                out.push_back(name);
        return out;
    }
};

TEST(ConnectionLimits, AnAddressOverItsCapIsRefusedWhileOthersGetIn) {
    Limits l(10, 2);
    EXPECT_TRUE(l.connect("a1", "10.0.0.1"));
    EXPECT_TRUE(l.connect("a2", "10.0.0.1"));
    EXPECT_FALSE(l.connect("a3", "10.0.0.1"));
    EXPECT_TRUE(l.connect("b1", "10.0.0.2"));
    EXPECT_EQ(l.limits->open(), 3);
    EXPECT_TRUE(l.evicted().empty()); // the cap refuses; it takes nothing back

    l.close("a1");
    EXPECT_EQ(l.limits->open(), 2);
    EXPECT_TRUE(l.connect("a3", "10.0.0.1")) << "a closed connection gives its place back";
}

// When full, the address holding the most gives way: its idle connection before its oldest, and
// a connection taken back but not yet closed is not taken twice.
TEST(ConnectionLimits, WhenFullTheBiggestHolderGivesUpItsIdleThenItsOldest) {
    struct Case {
        const char* what;
        std::vector<std::string> idle; // marked idle before the newcomer comes
        std::string victim;
    };
    const Case cases[] = {
        {"none idle: the oldest", {}, "a1"},
        {"one idle: that one", {"a2"}, "a2"},
        {"an idle one of a smaller holder does not count", {"b1"}, "a1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Limits l(4, 100);
        for (const char* name : {"a1", "a2", "a3"})
            ASSERT_TRUE(l.connect(name, "10.0.0.1"));
        ASSERT_TRUE(l.connect("b1", "10.0.0.2"));
        for (const std::string& name : c.idle)
            l.limits->markIdle(*l.conns[name].slot);

        ASSERT_TRUE(l.connect("c1", "10.0.0.3"));
        EXPECT_EQ(l.evicted(), std::vector<std::string>{c.victim});
        // Taken back, the victim still holds its place until it closes.
        EXPECT_EQ(l.limits->open(), 5);
        EXPECT_FALSE(l.conns[c.victim].slot->claim(l.conns[c.victim].holder))
            << "a holder that takes over an evicted slot is told to close";
    }
}

TEST(ConnectionLimits, ABusyConnectionMarkedIdleAndBackIsNotTakenAsIdle) {
    Limits l(2, 100);
    ASSERT_TRUE(l.connect("a1", "10.0.0.1"));
    ASSERT_TRUE(l.connect("a2", "10.0.0.1"));
    l.limits->markIdle(*l.conns["a2"].slot);
    l.limits->markBusy(*l.conns["a2"].slot);
    ASSERT_TRUE(l.connect("b1", "10.0.0.2"));
    EXPECT_EQ(l.evicted(), std::vector<std::string>{"a1"});
}

TEST(ConnectionLimits, NothingLeftToTakeBackRefusesTheNewcomer) {
    Limits l(1, 100);
    ASSERT_TRUE(l.connect("a1", "10.0.0.1"));
    ASSERT_TRUE(l.connect("b1", "10.0.0.2"));
    EXPECT_EQ(l.evicted(), std::vector<std::string>{"a1"});
    l.close("b1");
    // a1 still holds its place while it closes, and it cannot be taken twice.
    EXPECT_FALSE(l.connect("c1", "10.0.0.3"));
    EXPECT_EQ(l.conns["a1"].holder->evictions, 1);

    l.close("a1");
    EXPECT_EQ(l.limits->open(), 0);
    EXPECT_TRUE(l.connect("c1", "10.0.0.3"));
}

TEST(ConnectionLimits, BodyBytesAreHeldUpToTheBudgetAndARefusalHoldsNothing) {
    ConnectionLimits limits(10, 10, 1000);
    EXPECT_TRUE(limits.holdBody(600));
    EXPECT_FALSE(limits.holdBody(500));
    EXPECT_TRUE(limits.holdBody(400)) << "the refused 500 bytes were not counted";
    EXPECT_FALSE(limits.holdBody(1));
    limits.releaseBody(600);
    EXPECT_TRUE(limits.holdBody(600));
}

} // namespace
} // namespace vm::test
