#include "platform/network.h"

#include <bit>
#include <cstring>

#include <winsock2.h>
#include <ws2tcpip.h>
// Declares its address types only after the two above.
#include <iphlpapi.h>

#include "platform/windows/system_call.h"
#include "support/scope_exit.h"

namespace orva {
namespace {

/// The list is linked from the first element on, and takes the room of the others for its parts.
IoResult<std::vector<IP_ADAPTER_ADDRESSES>> adapter_list(ULONG family) {
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    std::vector<IP_ADAPTER_ADDRESSES> list;
    ULONG bytes = 16 * 1024;
    ULONG outcome = ERROR_BUFFER_OVERFLOW;
    while (outcome == ERROR_BUFFER_OVERFLOW) {
        list.resize(bytes / sizeof(IP_ADAPTER_ADDRESSES) + 1);
        outcome = ::GetAdaptersAddresses(family, flags, nullptr, list.data(), &bytes);
    }
    if (outcome != ERROR_SUCCESS && outcome != ERROR_NO_DATA) return windows::os_error(outcome);
    return list;
}

Ipv4Octets address_of(const IP_ADAPTER_UNICAST_ADDRESS& entry) {
    return std::bit_cast<Ipv4Octets>(std::bit_cast<sockaddr_in>(*entry.Address.lpSockaddr).sin_addr);
}

Ipv4Octets netmask_of(const IP_ADAPTER_UNICAST_ADDRESS& entry) {
    ULONG mask = 0;
    ::ConvertLengthToIpv4Mask(entry.OnLinkPrefixLength, &mask);
    return std::bit_cast<Ipv4Octets>(mask);
}

Ipv6Octets ipv6_address_of(const IP_ADAPTER_UNICAST_ADDRESS& entry) {
    Ipv6Octets octets{};
    const auto* address = reinterpret_cast<const sockaddr_in6*>(entry.Address.lpSockaddr);
    std::memcpy(octets.data(), &address->sin6_addr, octets.size());
    return octets;
}

}  // namespace

IoResult<std::vector<InterfaceAddress>> ipv4_interfaces() {
    const auto adapters = TRY(adapter_list(AF_INET));
    std::vector<InterfaceAddress> addresses;
    for (const auto* adapter = adapters.data(); adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        for (const auto* entry = adapter->FirstUnicastAddress; entry != nullptr; entry = entry->Next) {
            if (entry->DadState != IpDadStatePreferred) continue;
            addresses.push_back(
                {windows::narrow(adapter->FriendlyName), address_of(*entry), netmask_of(*entry)});
        }
    }
    return addresses;
}

IoResult<OwnAddresses> own_addresses() {
    const auto adapters = TRY(adapter_list(AF_UNSPEC));
    OwnAddresses addresses;
    for (const auto* adapter = adapters.data(); adapter != nullptr; adapter = adapter->Next) {
        for (const auto* entry = adapter->FirstUnicastAddress; entry != nullptr; entry = entry->Next) {
            const ADDRESS_FAMILY family = entry->Address.lpSockaddr->sa_family;
            if (family == AF_INET) addresses.ipv4.push_back(address_of(*entry));
            if (family == AF_INET6) addresses.ipv6.push_back(ipv6_address_of(*entry));
        }
    }
    return addresses;
}

IoResult<Ipv4Octets> source_address_towards(Ipv4Octets target, std::uint16_t port) {
    const SOCKET socket =
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return windows::os_error(static_cast<DWORD>(::WSAGetLastError()));
    const ScopeExit closed([socket] { ::closesocket(socket); });

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = ::htons(port);
    remote.sin_addr = std::bit_cast<IN_ADDR>(target);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        return windows::os_error(static_cast<DWORD>(::WSAGetLastError()));
    }
    sockaddr_in local{};
    int length = static_cast<int>(sizeof local);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return windows::os_error(static_cast<DWORD>(::WSAGetLastError()));
    }
    return std::bit_cast<Ipv4Octets>(local.sin_addr);
}

IoResult<> bind_exclusively(NativeSocket socket) {
    const BOOL on = TRUE;
    return windows::check(::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                                       reinterpret_cast<const char*>(&on), sizeof on) == 0);
}

}  // namespace orva
