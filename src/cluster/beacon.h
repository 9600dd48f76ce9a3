#pragma once

// The datagram by which a body announces itself. Nothing here does I/O.

#include <span>
#include <vector>

#include "cluster/peer_info.h"

namespace orva {

inline constexpr std::uint16_t beacon_port = 41335;

std::string write_beacon(const PeerInfo& me);

/// The body that `datagram` announces. Nothing unless it is a beacon that names an IPv4 address: the host
/// goes into URLs, where any other text could name another server or path.
std::optional<PeerInfo> read_beacon(std::string_view datagram);

bool is_own_beacon(const PeerInfo& announced, const PeerInfo& me);

/// The /24 broadcast address of each of the first five `addresses`, then that of every network.
std::vector<std::string> broadcast_targets(std::span<const std::string> addresses);

}  // namespace orva
