#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>

namespace vm::cloud {

// The key every per-address limit counts under. An IPv6 host usually owns a whole /64 and can
// pick any address in it, so IPv6 clients count per /64 ("2001:db8:1:2::/64"); IPv4 clients,
// also when they arrive as IPv4-mapped IPv6, per address.
std::string clientKey(const boost::asio::ip::address& address);

} // namespace vm::cloud
