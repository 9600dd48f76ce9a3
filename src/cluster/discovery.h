#pragma once

#include "cluster/state.h"

namespace orva {

/// Spawns the tasks that announce this body and enter the others into the peer table. They run until the
/// loop ends. When the beacon port cannot be bound, that is logged and the body goes without discovery.
void start_beacons(ClusterState& cluster);

}  // namespace orva
