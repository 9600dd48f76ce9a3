#pragma once

// Who may call the cluster's routes, and what a handler learns of a caller that has passed. Loop thread only.

#include "cluster/state.h"
#include "net/router.h"

namespace orva {

/// Who has passed `cluster_auth` with a token.
struct ClusterCaller {
    /// Set for a device that belongs to a user: it reaches that user's sessions and nothing else.
    std::optional<std::string> user_fp;
};

inline Result<ClusterCaller, Refusal> extract(Tag<ClusterCaller>, const Request& request) {
    return attached<ClusterCaller>(request);
}

/// The gate before the cluster's routes. It first refuses a page of another site that
/// `may_act_from_another_site` does not let through. The status is public. Joining needs the API token while
/// the bridge's authentication is on, and nothing once it is off. All else needs the node token, the API
/// token or a device's, also while the bridge's authentication is off. A body that arrives after the gate let
/// its head in is read only for a caller that still passes once it is complete.
Task<Response> cluster_auth(ClusterState& cluster, Request& request, Next next);

}  // namespace orva
