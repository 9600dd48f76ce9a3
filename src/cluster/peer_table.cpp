#include "cluster/peer_table.h"

#include "cluster/election.h"

namespace orva {

std::optional<std::string> PeerTable::master_base_url() const {
    if (master_url_) return master_url_;
    const auto key = primary_ ? primary_ : strongest_peer(peers_);
    return key ? std::optional("http://" + *key) : std::nullopt;
}

void PeerTable::upsert_peer(PeerInfo peer, Clock::time_point now) {
    const std::string key = peer.key();
    if (last_seen_.insert_or_assign(key, now).second) {
        peers_.push_back(std::move(peer));
    } else {
        *std::ranges::find(peers_, key, &PeerInfo::key) = std::move(peer);
    }
    refresh(now);
}

void PeerTable::refresh(Clock::time_point now) {
    prune_peers(now);
    primary_ = master_url_ ? std::nullopt : elect_primary(me_, peers_, primary_);
    role_ = master_url_ || primary_ ? ClusterRole::Shadow : ClusterRole::Master;
}

void PeerTable::follow(std::string master_url) {
    master_url_ = std::move(master_url);
    refresh();
}

void PeerTable::prune_peers(Clock::time_point now) {
    const auto is_silent = [now](const auto& entry) { return now - entry.second >= silence_limit; };
    if (std::erase_if(last_seen_, is_silent) == 0) return;
    std::erase_if(peers_, [this](const PeerInfo& peer) { return !last_seen_.contains(peer.key()); });
}

}  // namespace orva
