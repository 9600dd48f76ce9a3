#pragma once

// The peers that this body has heard from, and its role among them: a state machine that does no I/O. The
// cluster's tasks drive it on the loop thread.

#include <map>
#include <set>
#include <vector>

#include "async/task.h"
#include "cluster/peer_info.h"

namespace orva {

enum class ClusterRole { Master, Shadow, Pending };

constexpr auto names_of(Tag<ClusterRole>) {
    using enum ClusterRole;
    return enum_names<ClusterRole>({{Master, "Master"}, {Shadow, "Shadow"}, {Pending, "Pending"}});
}

/// The peers that were heard lately, and this body's place among them. Does no I/O. Every change ends with
/// an election, so the role always fits the table.
class PeerTable {
public:
    /// A peer that stays silent for so long is dropped.
    static constexpr Duration silence_limit = 15s;

    /// A body that has joined another passes its `master_url`, and is that one's shadow whatever it hears.
    explicit PeerTable(PeerInfo me, std::optional<std::string> master_url = {})
        : me_(std::move(me)), master_url_(std::move(master_url)) {}

    const PeerInfo& me() const { return me_; }
    const std::vector<PeerInfo>& peers() const { return peers_; }

    /// `Pending` until the first election.
    ClusterRole role() const { return role_; }

    /// Whom to synchronise with. For a master, that is its strongest peer.
    std::optional<std::string> master_base_url() const { return master_base_url(passed_over_); }

    /// `master_base_url`, were the peers at the base URLs `passed_over` not there.
    std::optional<std::string> master_base_url(const std::set<std::string>& passed_over) const;

    /// From now on the election passes over the peers at these base URLs, which could not show that they
    /// belong to this body's owner, and the others elect among themselves. The master that all would follow
    /// stays as it was, so that it is the first to be asked again.
    void pass_over(std::set<std::string> base_urls);

    /// Enters the peer, in place of any other with its key.
    void upsert_peer(PeerInfo peer, Clock::time_point now = Clock::now());

    /// Drops the peers that have fallen silent.
    void refresh(Clock::time_point now = Clock::now());

    /// From now on, this body is the shadow of the one at `master_url`.
    void follow(std::string master_url);

private:
    void prune_peers(Clock::time_point now);
    std::vector<PeerInfo> peers_except(const std::set<std::string>& passed_over) const;
    /// The key of the peer to follow, were the peers at the base URLs `passed_over` not there.
    std::optional<std::string> primary_passing_over(const std::set<std::string>& passed_over) const;

    PeerInfo me_;
    std::optional<std::string> master_url_;
    std::vector<PeerInfo> peers_;
    std::map<std::string, Clock::time_point> last_seen_;  ///< By the key of each of `peers_`.
    ClusterRole role_ = ClusterRole::Pending;
    /// Whom this body would follow if every peer could show that it belongs to the owner.
    std::optional<std::string> natural_primary_;
    /// The one that it follows.
    std::optional<std::string> primary_;
    std::set<std::string> passed_over_;
};

}  // namespace orva
