#pragma once

// Who is master, as pure functions. Each body decides for itself, by rules that lead all to one answer.
// Clients and peers without a port serve no cluster routes, and are passed over.

#include <span>

#include "cluster/peer_info.h"

namespace orva {

/// The key of the peer that `me` is to follow; nothing when `me` is the master.
///
/// Among the daemons of one machine the default port wins, then the lowest. Without any such neighbour, the
/// `current` primary stays for as long as it is among the `peers`. Otherwise the highest score wins, then
/// the smallest host text, then the port as among neighbours.
std::optional<std::string> elect_primary(const PeerInfo& me, std::span<const PeerInfo> peers,
                                         const std::optional<std::string>& current);

/// The key of the peer that wins by score, host and port.
std::optional<std::string> strongest_peer(std::span<const PeerInfo> peers);

}  // namespace orva
