#pragma once

#include "cluster/state.h"
#include "net/router.h"

namespace orva {

/// Adds the routes below "/api/v1/cluster/", behind CORS and `cluster_auth`, which a path that matches no
/// route then meets too. `cluster` must outlive the serving.
void add_cluster_routes(Router& router, ClusterState& cluster);

}  // namespace orva
