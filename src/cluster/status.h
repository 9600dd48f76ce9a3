#pragma once

// What a body shows of the cluster on its status route, and the snapshot from which that is answered. Loop
// thread only.

#include "cluster/state.h"

namespace orva {

/// A body's view of the cluster. Anyone may read it.
struct ClusterStatus {
    ClusterRole role = ClusterRole::Pending;
    std::uint32_t my_score = 0;
    PeerInfo my_info;
    std::vector<PeerInfo> peers;
    std::string sync_status;
    std::optional<std::string> last_sync;
    std::uint64_t db_size = 0;
    std::optional<std::string> owner_hash;
};

constexpr auto fields_of(Tag<ClusterStatus>) {
    using S = ClusterStatus;
    return fields("ClusterStatus", required("role", &S::role), required("my_score", &S::my_score),
                  required("my_info", &S::my_info), required("peers", &S::peers),
                  required("sync_status", &S::sync_status), nullable("last_sync", &S::last_sync),
                  required("db_size", &S::db_size), defaulted("owner_hash", &S::owner_hash).omit_if_absent());
}

Task<ClusterStatus> cluster_status_snapshot(const ClusterState& cluster);

}  // namespace orva
