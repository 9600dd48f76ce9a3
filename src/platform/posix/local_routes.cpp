#include "platform/posix/local_routes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include "platform/posix/system_call.h"

namespace orva::posix {
namespace {

struct RouteDumpRequest {
    nlmsghdr header;
    rtmsg route;
};

template <class Octets>
constexpr unsigned char family_of = sizeof(Octets) == sizeof(Ipv4Octets) ? AF_INET : AF_INET6;

/// The range of one route of a dump, where it is of the family asked for, of type `local` and in the table
/// `local`.
template <class Octets>
std::optional<AddressRange<Octets>> local_range(const nlmsghdr* message) {
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return std::nullopt;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
    // A kernel without the family answers with the routes of every family.
    if (route->rtm_family != family_of<Octets>) return std::nullopt;
    if (route->rtm_type != RTN_LOCAL || route->rtm_dst_len > 8 * sizeof(Octets)) return std::nullopt;

    std::uint32_t table = route->rtm_table;
    AddressRange<Octets> range{.length = route->rtm_dst_len};
    int left = static_cast<int>(RTM_PAYLOAD(message));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        const std::size_t size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == RTA_TABLE && size == sizeof table) {
            std::memcpy(&table, RTA_DATA(attribute), size);
        } else if (attribute->rta_type == RTA_DST && size == range.first.size()) {
            std::memcpy(range.first.data(), RTA_DATA(attribute), size);
        }
    }
    // Tables that only some traffic consults, as a transparent proxy's, may deliver everything.
    if (table != RT_TABLE_LOCAL) return std::nullopt;
    return range;
}

/// The error number that ends a dump, 0 where it ended whole. Both its end and an error carry one.
int error_of(const nlmsghdr* message) {
    int error = 0;
    if (message->nlmsg_len >= NLMSG_LENGTH(sizeof error)) {
        std::memcpy(&error, NLMSG_DATA(message), sizeof error);
    }
    return -error;
}

template <class Octets>
IoResult<> ask_for_local_routes(int socket) {
    // Only a strict kernel keeps to the table and type that the request names: on a host with many routes
    // the others would make each listing slow. An older one dumps every table, so each route is judged by
    // its own.
    const int strict = 1;
    ::setsockopt(socket, SOL_NETLINK, NETLINK_GET_STRICT_CHK, &strict, sizeof strict);
    const RouteDumpRequest request{
        .header = {.nlmsg_len = sizeof(RouteDumpRequest),
                   .nlmsg_type = RTM_GETROUTE,
                   .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP,
                   .nlmsg_seq = 1},
        .route = {.rtm_family = family_of<Octets>, .rtm_table = RT_TABLE_LOCAL, .rtm_type = RTN_LOCAL}};
    TRY(check(uninterrupted([&] { return ::send(socket, &request, sizeof request, 0); })));
    return {};
}

IoError malformed_listing() {
    return IoError{.message = "the routing table's listing is malformed"};
}

/// Adds the local ranges of one part of a dump to `ranges`. True once the dump has ended whole.
template <class Octets>
IoResult<bool> read_dump_part(std::span<const char> part, std::vector<AddressRange<Octets>>& ranges) {
    while (part.size() >= sizeof(nlmsghdr)) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(part.data());
        // Netlink never splits a message: one that does not fit is no message.
        if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > part.size())
            return fail(malformed_listing());
        if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
            if (const int error = error_of(message)) return fail(IoError::from_os(error));
            return true;
        }
        if (message->nlmsg_type == RTM_NEWROUTE) {
            if (auto range = local_range<Octets>(message)) ranges.push_back(*range);
        }
        part = part.subspan(std::min<std::size_t>(NLMSG_ALIGN(message->nlmsg_len), part.size()));
    }
    return false;
}

template <class Octets>
IoResult<std::vector<AddressRange<Octets>>> local_routes() {
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    TRY(check(socket));
    const NativeHandle owner(socket);
    TRY(ask_for_local_routes<Octets>(socket));

    std::vector<AddressRange<Octets>> ranges;
    // As large as the kernel makes the parts of a dump, so that none is cut; one that was would fail.
    std::vector<char> buffer(32 * 1024);
    for (bool ended = false; !ended;) {
        const ssize_t received =
            uninterrupted([&] { return ::recv(socket, buffer.data(), buffer.size(), MSG_TRUNC); });
        TRY(check(received));
        if (received == 0 || static_cast<std::size_t>(received) > buffer.size())
            return fail(malformed_listing());
        ended = TRY(
            read_dump_part(std::span<const char>(buffer.data(), static_cast<std::size_t>(received)), ranges));
    }
    return ranges;
}

/// A kernel without IPv6 has no such routes, and would answer their dump with every other family's.
bool kernel_has_ipv6() {
    const int probe = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return errno != EAFNOSUPPORT;
    const NativeHandle closed(probe);
    return true;
}

}  // namespace

IoResult<> add_local_routes(OwnAddresses& addresses) {
    addresses.ipv4_ranges = TRY(local_routes<Ipv4Octets>());
    if (kernel_has_ipv6()) addresses.ipv6_ranges = TRY(local_routes<Ipv6Octets>());
    return {};
}

}  // namespace orva::posix
