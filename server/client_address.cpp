/*
 * Turns a client address into the text key it is counted under.
 */
#include "client_address.h"

namespace vm::cloud {

std::string clientKey(const boost::asio::ip::address& address) {
    if (address.is_v4())
        return address.to_string();
    const boost::asio::ip::address_v6 v6 = address.to_v6();
    // This comes before the cut below: mapped addresses share their first eight bytes, so all IPv4
    // clients would otherwise get one key.
    if (v6.is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

} // namespace vm::cloud
