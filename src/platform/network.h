#pragma once

// Network interfaces and the socket options that differ by system. Safe from any thread.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"

namespace orva {

/// The octets in the order in which they are written.
using Ipv4Octets = std::array<unsigned char, 4>;
using Ipv6Octets = std::array<unsigned char, 16>;

struct InterfaceAddress {
    std::string interface_name;  ///< The name that users see: "eth0", "Wi-Fi".
    Ipv4Octets address{};
    Ipv4Octets netmask{};
};

/// Every IPv4 address of the interfaces that are up, loopback included, in the system's order. Blocks.
IoResult<std::vector<InterfaceAddress>> ipv4_interfaces();

/// The addresses whose first `length` bits are those of `first`.
template <class Octets>
struct AddressRange {
    Octets first{};
    unsigned length = 0;  ///< At most the bits of an address.

    bool holds(const Octets& address) const {
        const auto whole = static_cast<std::ptrdiff_t>(length / 8);
        if (!std::equal(first.begin(), first.begin() + whole, address.begin())) return false;
        const unsigned rest = length % 8;
        const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
        return rest == 0 || ((first[whole] ^ address[whole]) & mask) == 0;
    }
};

/// Every address of this machine: those of all its interfaces, up or not, loopback included, and the
/// ranges that the system delivers to itself though no interface has them (Linux's `local` routes).
struct OwnAddresses {
    std::vector<Ipv4Octets> ipv4;
    std::vector<Ipv6Octets> ipv6;
    std::vector<AddressRange<Ipv4Octets>> ipv4_ranges;
    std::vector<AddressRange<Ipv6Octets>> ipv6_ranges;
};

/// This machine's addresses as they are now. Blocks briefly.
IoResult<OwnAddresses> own_addresses();

/// The address from which this machine would send a datagram to `target`. Sends nothing. Fails, and throws
/// nothing, also when the process has no descriptor left.
IoResult<Ipv4Octets> source_address_towards(Ipv4Octets target, std::uint16_t port);

/// The proxy, as "host:port", that the system's settings name for a request to `host`. Linux has no such
/// settings, and a script that chooses the proxy is not run.
std::optional<std::string> system_proxy(std::string_view scheme, std::string_view host);

/// What `native_handle()` of a socket converts to.
using NativeSocket = std::uintptr_t;

/// To be called on an open TCP socket before its bind. The port can then be bound again at once after
/// this process is killed, and by nobody else while it lives.
IoResult<> bind_exclusively(NativeSocket socket);

}  // namespace orva
