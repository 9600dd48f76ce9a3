#include "net/this_machine.h"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

#include "async/blocking.h"

namespace orva {
namespace {

template <class Octets>
bool holds(const std::vector<Octets>& addresses, const Octets& address) {
    return std::ranges::find(addresses, address) != addresses.end();
}

}  // namespace

bool ThisMachine::lists(const SocketAddress& peer) const {
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(peer.ip, error);
    if (error) return false;
    if (address.is_v4()) return holds(known_.ipv4, address.to_v4().to_bytes());
    return holds(known_.ipv6, address.to_v6().to_bytes());
}

Task<bool> ThisMachine::has_address(SocketAddress peer, SocketAddress reached) {
    if (peer.is_loopback() || (!peer.ip.empty() && peer.ip == reached.ip)) co_return true;
    if (lists(peer)) co_return true;

    const Deadline came = Clock::now();
    const auto turn = co_await listing_.lock();
    if (listed_at_ < came) {
        listed_at_ = Clock::now();
        auto listed = co_await blocking([] { return own_addresses(); });
        listing_failed_ = !listed;
        if (listed) known_ = *std::move(listed);
    }
    co_return listing_failed_ || lists(peer);
}

}  // namespace orva
