// The fair reading of request bodies, without sockets: reads are callbacks, the budget refills
// by a clock the test moves.
#include "net/body_turns.h"
#include "net/connection_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vm::test {
namespace {

using cloud::AddressEntry;
using cloud::BodyTurns;
using namespace std::chrono_literals;

struct Turns {
    boost::asio::io_context io;
    std::chrono::steady_clock::time_point now{};
    BodyTurns turns;
    std::vector<std::string> done;

    // A budget of `reads` whole reads a second.
    explicit Turns(int reads) : turns(io, double(reads) * BodyTurns::kRead, [this] { return now; }) {}

    // A read as a session makes it: it takes its bytes once it is done.
    void take(const AddressEntry& from, std::string name, size_t bytes = BodyTurns::kRead) {
        turns.take(&from, io.get_executor(), [this, name = std::move(name), bytes] {
            done.push_back(name);
            turns.spent(bytes);
        });
    }
};

TEST(BodyTurns, UnderTheBudgetAReadRunsAtOnce) {
    Turns t(100);
    AddressEntry a;
    t.take(a, "a1", 1000);
    t.take(a, "a2", 1000);
    EXPECT_EQ(t.done, (std::vector<std::string>{"a1", "a2"}));
}

// Past the budget the addresses take turns, one read each, however many one of them queued.
TEST(BodyTurns, PastTheBudgetAddressesTakeTurns) {
    Turns t(100); // the burst is one read
    AddressEntry streamer, b, c;
    t.take(streamer, "s0");
    t.take(streamer, "s1");
    t.take(streamer, "s2");
    t.take(b, "b1");
    t.take(streamer, "s3");
    t.take(c, "c1");
    ASSERT_EQ(t.done, std::vector<std::string>{"s0"}) << "the rest waits for the budget";

    // Each 10 ms of the clock refill one read.
    while (t.done.size() < 6) {
        t.now += 10ms;
        ASSERT_EQ(t.io.run_one(), 1u); // the timer that hands out the next turn
        t.io.poll();                   // the read it posted
    }
    EXPECT_EQ(t.done, (std::vector<std::string>{"s0", "s1", "b1", "c1", "s2", "s3"}));
}

TEST(BodyTurns, NothingIsReadWhileTheBudgetIsSpent) {
    Turns t(100);
    AddressEntry a;
    t.take(a, "a0", 3 * BodyTurns::kRead); // three reads' worth in one
    t.take(a, "a1");
    t.now += 20ms; // two reads refilled: the budget is still spent
    t.io.run_one();
    t.io.poll();
    EXPECT_EQ(t.done, std::vector<std::string>{"a0"});
    t.now += 10ms;
    t.io.run_one();
    t.io.poll();
    EXPECT_EQ(t.done, (std::vector<std::string>{"a0", "a1"}));
}

} // namespace
} // namespace vm::test
