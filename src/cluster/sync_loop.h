#pragma once

// Keeps this body's sessions in step with its master's. Belongs to the event loop.

#include "cluster/state.h"

namespace orva {

/// Checks who the master is, exchanges sessions with it, for the whole body and then for each user, and on
/// a shadow takes in its database. Failures go to the log and to `cluster.sync`.
Task<> run_sync_cycle(ClusterState& cluster);

/// Runs a cycle after each interval, or sooner when `cluster.sync_trigger` asks, until it is cancelled.
Task<> cluster_sync_loop(ClusterState& cluster);

}  // namespace orva
