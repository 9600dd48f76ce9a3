#pragma once

#include "cluster/master_link.h"

namespace orva {

/// Pushes this body's sessions to the master, then pulls the master's and applies those that are newer.
/// With a `user`'s fingerprint, only that user's. Needs a session store. Failures are logged.
Task<> exchange_sessions(ClusterState& cluster, const MasterLink& master,
                         std::optional<std::string> user = {});

}  // namespace orva
