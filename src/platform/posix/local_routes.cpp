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

/// The range of one route of a dump, where it is of type `local` and in the table `local`.
template <class Octets>
std::optional<AddressRange<Octets>> local_range(nlmsghdr* message) {
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
    if (route->rtm_type != RTN_LOCAL || route->rtm_dst_len > 8 * sizeof(Octets)) return std::nullopt;

    std::uint32_t table = route->rtm_table;
    AddressRange<Octets> range{.length = route->rtm_dst_len};
    int left = static_cast<int>(RTM_PAYLOAD(message));
    for (rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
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

template <class Octets>
IoResult<std::vector<AddressRange<Octets>>> local_routes() {
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    TRY(check(socket));
    const NativeHandle owner(socket);

    // The kernel may dump every table whatever the request names, so each route is judged by its own.
    const RouteDumpRequest request{.header = {.nlmsg_len = sizeof(RouteDumpRequest),
                                              .nlmsg_type = RTM_GETROUTE,
                                              .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP,
                                              .nlmsg_seq = 1},
                                   .route = {.rtm_family = family_of<Octets>, .rtm_table = RT_TABLE_LOCAL}};
    TRY(check(uninterrupted([&] { return ::send(socket, &request, sizeof request, 0); })));

    std::vector<AddressRange<Octets>> ranges;
    // As large as the kernel makes the parts of a dump, so that none is cut.
    std::vector<char> buffer(32 * 1024);
    while (true) {
        const ssize_t received =
            uninterrupted([&] { return ::recv(socket, buffer.data(), buffer.size(), 0); });
        TRY(check(received));
        if (received == 0) return fail(IoError{.message = "the routing table's listing ended early"});
        std::span<char> rest(buffer.data(), static_cast<std::size_t>(received));
        while (rest.size() >= sizeof(nlmsghdr)) {
            auto* message = reinterpret_cast<nlmsghdr*>(rest.data());
            if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > rest.size()) break;
            if (message->nlmsg_type == NLMSG_DONE) return ranges;
            if (message->nlmsg_type == NLMSG_ERROR) {
                return fail(IoError::from_os(-static_cast<nlmsgerr*>(NLMSG_DATA(message))->error));
            }
            if (message->nlmsg_type == RTM_NEWROUTE) {
                if (auto range = local_range<Octets>(message)) ranges.push_back(*range);
            }
            rest = rest.subspan(std::min<std::size_t>(NLMSG_ALIGN(message->nlmsg_len), rest.size()));
        }
    }
}

}  // namespace

IoResult<> add_local_routes(OwnAddresses& addresses) {
    addresses.ipv4_ranges = TRY(local_routes<Ipv4Octets>());
    addresses.ipv6_ranges = TRY(local_routes<Ipv6Octets>());
    return {};
}

}  // namespace orva::posix
