/*
 * Decides whether a peer's address belongs to this machine. The quick path parses the address text
 * and searches the latest listing without waiting. When that finds nothing, the slow path takes a
 * lock and asks the system again, unless a listing begun after the peer came is there already.
 * Both paths share the known addresses, and the slow one also keeps the time and the failure of
 * the latest listing.
 */
#include "net/this_machine.h"

#include <algorithm>
#include <optional>

#include <boost/asio/ip/address.hpp>

#include "async/blocking.h"

namespace orva {
namespace {

template <class Octets>
bool holds(const std::vector<Octets>& addresses, const std::vector<AddressRange<Octets>>& ranges,
           const Octets& address) {
    return std::ranges::find(addresses, address) != addresses.end() ||
           std::ranges::any_of(ranges,
                               [&](const AddressRange<Octets>& range) { return range.holds(address); });
}

std::optional<boost::asio::ip::address> address_of(const SocketAddress& peer) {
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(peer.ip, error);
    if (error) return std::nullopt;
    return address;
}

bool lists(const OwnAddresses& addresses, const boost::asio::ip::address& address) {
    if (address.is_v4()) return holds(addresses.ipv4, addresses.ipv4_ranges, address.to_v4().to_bytes());
    return holds(addresses.ipv6, addresses.ipv6_ranges, address.to_v6().to_bytes());
}

}  // namespace

bool ThisMachine::knows(const SocketAddress& peer) const {
    if (peer.is_loopback()) return true;
    const auto address = address_of(peer);
    return address && lists(known_, *address);
}

Task<bool> ThisMachine::has_address(SocketAddress peer, SocketAddress reached) {
    if (knows(peer) || (!peer.ip.empty() && peer.ip == reached.ip)) co_return true;
    const auto address = address_of(peer);
    if (!address) co_return false;

    // Read before the wait for the lock, so that waiters can share a listing. If peers come at 11
    // and 12 during a listing begun at 10, the first to get the lock lists again at 13, and the
    // other finds 13 later than 12 and goes straight to the answer.
    const Deadline came = Clock::now();
    const auto turn = co_await listing_.lock();
    // A listing that began before the peer came may lack its address; one that began after it holds it.
    if (listed_at_ <= came) {
        listed_at_ = Clock::now();
        auto listed = co_await blocking([] { return own_addresses(); });
        listing_failed_ = !listed;
        // After a failure the earlier addresses stay, so `knows` goes on answering from them.
        if (listed) known_ = *std::move(listed);
    }
    co_return listing_failed_ || lists(known_, *address);
}

}  // namespace orva
