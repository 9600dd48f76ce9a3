#include "net/socket_address.h"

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

bool is_ip_address(const std::string& text) {
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(text, error);
    // Windows also takes "10.0.2", "0x7f.1", brackets and a port for an address.
    return !error && (address.is_v4() ? address.to_string() == text : !text.starts_with('['));
}

}  // namespace orva
