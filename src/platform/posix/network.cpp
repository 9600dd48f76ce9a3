/*
 * Reads the machine's addresses from the list that getifaddrs makes, and finds the address it
 * would send from by asking the kernel through a socket. Both listings walk the same interface
 * list, which frees itself when it leaves scope, and copy the octets out before then.
 * `own_addresses` then adds the ranges of the kernel's local routes, and fails as a whole if those
 * cannot be read.
 */
#include "platform/network.h"

#include <bit>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/posix/local_routes.h"
#include "platform/posix/system_call.h"
#include "support/utf8.h"

namespace orva {
namespace {

using InterfaceList = std::unique_ptr<ifaddrs, void (*)(ifaddrs*)>;

IoResult<InterfaceList> interface_list() {
    ifaddrs* first = nullptr;
    TRY(posix::check(::getifaddrs(&first)));
    return InterfaceList(first, ::freeifaddrs);
}

Ipv4Octets octets_of(const sockaddr* address) {
    // An interface entry may carry no netmask, which becomes 0.0.0.0.
    if (address == nullptr) return {};
    return std::bit_cast<Ipv4Octets>(std::bit_cast<sockaddr_in>(*address).sin_addr);
}

Ipv6Octets ipv6_octets_of(const sockaddr* address) {
    Ipv6Octets octets{};
    // Copied rather than cast whole as for IPv4: a sockaddr_in6 is larger than a sockaddr, and
    // `bit_cast` takes only equal sizes.
    std::memcpy(octets.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, octets.size());
    return octets;
}

}  // namespace

IoResult<std::vector<InterfaceAddress>> ipv4_interfaces() {
    const InterfaceList list = TRY(interface_list());
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        const bool is_ipv4 = entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET;
        // Interfaces that are down are left out here, while `own_addresses` counts their addresses
        // too.
        if (!is_ipv4 || (entry->ifa_flags & IFF_UP) == 0) continue;
        addresses.push_back(
            {decode_lossy(entry->ifa_name), octets_of(entry->ifa_addr), octets_of(entry->ifa_netmask)});
    }
    return addresses;
}

IoResult<OwnAddresses> own_addresses() {
    const InterfaceList list = TRY(interface_list());
    OwnAddresses addresses;
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) continue;
        if (entry->ifa_addr->sa_family == AF_INET) addresses.ipv4.push_back(octets_of(entry->ifa_addr));
        if (entry->ifa_addr->sa_family == AF_INET6) addresses.ipv6.push_back(ipv6_octets_of(entry->ifa_addr));
    }
    TRY(posix::add_local_routes(addresses));
    return addresses;
}

IoResult<Ipv4Octets> source_address_towards(Ipv4Octets target, std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    TRY(posix::check(socket));
    const NativeHandle owner(socket);

    sockaddr_in remote{
        .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = std::bit_cast<in_addr>(target)};
    // Connecting a datagram socket sends nothing: the kernel only picks a route and with it the
    // local address, which `getsockname` then reads. Without a route to the target this fails.
    TRY(posix::check(::connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote)));
    sockaddr_in local{};
    socklen_t length = sizeof local;
    TRY(posix::check(::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length)));
    return std::bit_cast<Ipv4Octets>(local.sin_addr);
}

std::optional<std::string> system_proxy(std::string_view, std::string_view) {
    return std::nullopt;
}

IoResult<> bind_exclusively(NativeSocket socket) {
    // Here, unlike on Windows, this only disregards closed connections: a listener keeps its port.
    const int on = 1;
    // Has to be set before the socket is bound, since `bind` is what consults it.
    return posix::check(::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
}

}  // namespace orva
