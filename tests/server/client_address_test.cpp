/*
 * Checks that clientKey gives equal strings for addresses that must share a limit and different
 * strings for those that must not.
 */
#include "client_address.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

// Per-address limits count an IPv6 host's whole /64 as one client, and IPv4 per address.
TEST(ClientKey, GroupsIPv6ByItsSlash64AndKeepsIPv4Whole) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:fffe", true},
        {"2001:db8:1:2:aaaa::1", "2001:db8:1:3:aaaa::1", false},
        {"fe80::1", "fe80::2", true},
        {"::1", "::2", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"::ffff:192.0.2.1", "192.0.2.1", true}, // mapped IPv4 is that IPv4 address
        {"::ffff:192.0.2.1", "::ffff:192.0.2.2", false},
        {"192.0.2.1", "::c000:201", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const std::string a = cloud::clientKey(boost::asio::ip::make_address(c.a));
        const std::string b = cloud::clientKey(boost::asio::ip::make_address(c.b));
        EXPECT_EQ(a == b, c.same) << a << " / " << b;
    }
    // Pins the exact text: the low half 3:4:5:6 is dropped, and a mapped address loses its prefix.
    EXPECT_EQ(cloud::clientKey(boost::asio::ip::make_address("2001:db8:1:2:3:4:5:6")), "2001:db8:1:2::/64");
    EXPECT_EQ(cloud::clientKey(boost::asio::ip::make_address("::ffff:10.1.2.3")), "10.1.2.3");
}

} // namespace
} // namespace vm::test
