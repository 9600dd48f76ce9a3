#include "cluster/election.h"

#include "core/folders.h"

namespace orva {
namespace {

bool wins_by_port(const PeerInfo& left, const PeerInfo& right) {
    return std::pair(left.port != default_port, left.port) <
           std::pair(right.port != default_port, right.port);
}

bool wins_by_score(const PeerInfo& left, const PeerInfo& right) {
    if (left.score != right.score) return left.score > right.score;
    // The daemons of one machine have one score, and only the one that wins by port is a master there.
    return left.host != right.host ? left.host < right.host : wins_by_port(left, right);
}

/// Of the peers that can be master and that `runs`; null when there is none.
const PeerInfo* find_winner(std::span<const PeerInfo> peers, auto runs, auto wins) {
    const PeerInfo* winner = nullptr;
    for (const PeerInfo& peer : peers) {
        if (peer.peer_type == "client" || peer.port == 0 || !runs(peer)) continue;
        if (!winner || wins(peer, *winner)) winner = &peer;
    }
    return winner;
}

bool anyone(const PeerInfo&) {
    return true;
}

}  // namespace

std::optional<std::string> elect_primary(const PeerInfo& me, std::span<const PeerInfo> peers,
                                         const std::optional<std::string>& current) {
    const auto is_neighbour = [&](const PeerInfo& peer) { return peer.host == me.host; };
    if (const PeerInfo* neighbour = find_winner(peers, is_neighbour, wins_by_port)) {
        return wins_by_port(*neighbour, me) ? std::optional(neighbour->key()) : std::nullopt;
    }

    const auto is_current = [&](const PeerInfo& peer) { return peer.key() == current; };
    if (find_winner(peers, is_current, wins_by_score)) return current;

    const PeerInfo* strongest = find_winner(peers, anyone, wins_by_score);
    return strongest && wins_by_score(*strongest, me) ? std::optional(strongest->key()) : std::nullopt;
}

std::optional<std::string> strongest_peer(std::span<const PeerInfo> peers) {
    const PeerInfo* strongest = find_winner(peers, anyone, wins_by_score);
    return strongest ? std::optional(strongest->key()) : std::nullopt;
}

}  // namespace orva
