#include "cluster/local_addresses.h"

#include <algorithm>

#include "net/udp_socket.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::string_view tunnel_name_fragments[] = {"tun",    "tap",       "ppp",      "utun", "vpn",
                                                      "wintun", "tailscale", "zerotier", "wg",   "vmnet"};

bool is_tunnel(const InterfaceAddress& entry) {
    const std::string name = to_lower(entry.interface_name);
    return std::ranges::any_of(tunnel_name_fragments,
                               [&](auto fragment) { return contains(name, fragment); });
}

std::vector<std::string> default_route_address() {
    // Any public address will do: only the choice of the route is used.
    const auto address = local_ip_towards({"8.8.8.8", 80});
    if (!address) return {};
    return {*address};
}

}  // namespace

std::vector<std::string> usable_ipv4(std::span<const InterfaceAddress> interfaces) {
    std::vector<std::string> addresses;
    for (const InterfaceAddress& entry : interfaces) {
        if (is_tunnel(entry) || entry.address[0] == 127 || entry.address == Ipv4Octets{}) continue;
        addresses.push_back(fmt::format("{}", fmt::join(entry.address, ".")));
    }
    return addresses;
}

std::vector<std::string> local_ipv4(RecurringFailure& failure) {
    const auto interfaces = ipv4_interfaces();
    if (!interfaces) {
        failure.failed(fmt::format("[daemon] Error enumerando interfaces de red: {} — fallback UDP",
                                   interfaces.error()));
        return default_route_address();
    }
    failure.recovered("[daemon] Interfaces de red enumeradas de nuevo");
    if (auto addresses = usable_ipv4(*interfaces); !addresses.empty()) return addresses;
    return default_route_address();
}

std::vector<std::string> local_ipv4() {
    RecurringFailure failure;
    return local_ipv4(failure);
}

}  // namespace orva
