#include "cluster/peer_table.h"

#include <algorithm>

#include "cluster/election.h"

namespace orva {
namespace {

std::string base_url_of(const std::string& key) {
    return "http://" + key;
}

}  // namespace

std::optional<std::string> PeerTable::master_base_url(const std::set<std::string>& passed_over) const {
    if (master_url_) return master_url_;
    auto key = primary_passing_over(passed_over);
    if (!key) key = strongest_peer(peers_except(passed_over));
    return key ? std::optional(base_url_of(*key)) : std::nullopt;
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
    natural_primary_ = master_url_ ? std::nullopt : elect_primary(me_, peers_, natural_primary_);
    primary_ = master_url_ ? std::nullopt : primary_passing_over(passed_over_);
    role_ = master_url_ || primary_ ? ClusterRole::Shadow : ClusterRole::Master;
}

void PeerTable::follow(std::string master_url) {
    master_url_ = std::move(master_url);
    refresh();
}

void PeerTable::pass_over(std::set<std::string> base_urls) {
    passed_over_ = std::move(base_urls);
    refresh();
}

void PeerTable::prune_peers(Clock::time_point now) {
    const auto is_silent = [now](const auto& entry) { return now - entry.second >= silence_limit; };
    if (std::erase_if(last_seen_, is_silent) == 0) return;
    std::erase_if(peers_, [this](const PeerInfo& peer) { return !last_seen_.contains(peer.key()); });
    // One that comes back after its silence may have been given its owner's key meanwhile.
    std::erase_if(passed_over_, [this](const std::string& url) {
        return std::ranges::none_of(peers_,
                                    [&](const PeerInfo& peer) { return base_url_of(peer.key()) == url; });
    });
}

std::vector<PeerInfo> PeerTable::peers_except(const std::set<std::string>& passed_over) const {
    std::vector<PeerInfo> others = peers_;
    std::erase_if(others,
                  [&](const PeerInfo& peer) { return passed_over.contains(base_url_of(peer.key())); });
    return others;
}

std::optional<std::string> PeerTable::primary_passing_over(const std::set<std::string>& passed_over) const {
    const auto is_passed_over = [&](const std::optional<std::string>& key) {
        return key && passed_over.contains(base_url_of(*key));
    };
    if (!is_passed_over(natural_primary_)) return natural_primary_;
    return elect_primary(me_, peers_except(passed_over), is_passed_over(primary_) ? std::nullopt : primary_);
}

}  // namespace orva
