#include "net/socket_address.h"

#include <array>
#include <charconv>
#include <string_view>
#include <tuple>

#include <boost/asio/ip/address.hpp>
#include <fmt/format.h>

namespace orva {

bool SocketAddress::is_loopback() const {
    namespace ips = boost::asio::ip;
    boost::system::error_code error;
    const ips::address address = ips::make_address(ip, error);
    if (error) return false;
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return ips::make_address_v4(ips::v4_mapped, address.to_v6()).is_loopback();
    }
    return address.is_loopback();
}

std::string SocketAddress::text() const {
    return ip.find(':') == std::string::npos ? fmt::format("{}:{}", ip, port)
                                             : fmt::format("[{}]:{}", ip, port);
}

namespace {

/// Whether `text` is `address` as every system writes it, such as "127.0.0.1". Written here rather than by
/// the C library, whose formatting weighed on every request: the gate asks this of each one's host.
bool is_written_as(const boost::asio::ip::address_v4& address, std::string_view text) {
    std::array<char, 16> written;
    char* end = written.data();
    for (const unsigned char octet : address.to_bytes()) {
        if (end != written.data()) *end++ = '.';
        end = std::to_chars(end, written.data() + written.size(), octet).ptr;
    }
    return std::string_view(written.data(), end) == text;
}

}  // namespace

bool is_ip_address(const std::string& text) {
    // IPv4 first, as most hosts are written: the gate asks this of every request.
    boost::system::error_code error;
    const auto v4 = boost::asio::ip::make_address_v4(text, error);
    // Windows also takes "10.0.2", "0x7f.1", brackets and a port for an address.
    if (!error) return is_written_as(v4, text);
    std::ignore = boost::asio::ip::make_address_v6(text, error);
    return !error && !text.starts_with('[');
}

}  // namespace orva
