#pragma once

// The address of a peer or of this machine as the daemon holds it: text and a port, the same for IPv4 and
// IPv6. Any thread.

#include <cstdint>
#include <string>

namespace orva {

/// One end of a connection, or of a datagram's way.
struct SocketAddress {
    std::string ip;  ///< An IPv4 or IPv6 address as text, without brackets.
    std::uint16_t port = 0;

    /// Whether the address is one of this machine's loopback addresses, in either family.
    bool is_loopback() const;

    /// "127.0.0.1:80" or "[::1]:80".
    std::string text() const;

    bool operator==(const SocketAddress&) const = default;
};

/// Whether the text is an IPv4 or IPv6 address, without brackets.
bool is_ip_address(const std::string& text);

}  // namespace orva
