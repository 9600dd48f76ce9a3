#include "cluster/status.h"

namespace orva {

Task<ClusterStatus> cluster_status_snapshot(const ClusterState& cluster) {
    const auto database = co_await blocking([path = cluster.db_path] { return file_info(path); });
    const PeerTable& table = cluster.peers;
    co_return ClusterStatus{
        .role = table.role(),
        .my_score = table.me().score,
        .my_info = table.me(),
        .peers = table.peers(),
        .sync_status{table.role() == ClusterRole::Master ? "master" : enum_name(cluster.sync.state)},
        .last_sync = cluster.sync.last_sync,
        .db_size = database ? database->size : 0,
        .owner_hash = cluster.credentials.owner_hash,
    };
}

}  // namespace orva
