#pragma once

#include "cluster/master_link.h"

namespace orva {

/// Downloads the master's database and merges its sessions into this body's. In memory-only mode it becomes
/// this body's database file instead, for the next start. The outcome goes to the log and to `cluster.sync`.
Task<> sync_full_database(ClusterState& cluster, const MasterLink& master);

}  // namespace orva
