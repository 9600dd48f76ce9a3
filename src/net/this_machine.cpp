#include "net/this_machine.h"

#include <algorithm>
#include <optional>

#include <boost/asio/ip/address.hpp>

#include "async/blocking.h"

namespace orva {
namespace {

/// Peers from elsewhere would otherwise have the interfaces listed for each of their connections.
constexpr Duration listing_lasts = 1s;

template <class Octets>
bool holds(const std::vector<Octets>& addresses, const Octets& address) {
    return std::ranges::find(addresses, address) != addresses.end();
}

std::optional<boost::asio::ip::address> address_of(const SocketAddress& peer) {
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(peer.ip, error);
    if (error) return std::nullopt;
    return address;
}

bool lists(const OwnAddresses& addresses, const boost::asio::ip::address& address) {
    if (address.is_v4()) return holds(addresses.ipv4, address.to_v4().to_bytes());
    return holds(addresses.ipv6, address.to_v6().to_bytes());
}

}  // namespace

Task<bool> ThisMachine::has_address(SocketAddress peer, SocketAddress reached) {
    if (peer.is_loopback() || (!peer.ip.empty() && peer.ip == reached.ip)) co_return true;
    const auto address = address_of(peer);
    if (!address) co_return false;
    if (lists(known_, *address)) co_return true;

    const auto turn = co_await listing_.lock();
    if (Clock::now() >= listed_at_ + listing_lasts) {
        listed_at_ = Clock::now();
        auto listed = co_await blocking([] { return own_addresses(); });
        listing_failed_ = !listed;
        if (listed) known_ = *std::move(listed);
    }
    co_return listing_failed_ || lists(known_, *address);
}

}  // namespace orva
