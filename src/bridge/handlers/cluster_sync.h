#pragma once

// The routes from which other bodies take this body's database and sessions, and give it theirs.

#include "bridge/cluster_auth.h"
#include "cluster/session_merge.h"

namespace orva {

struct SessionSyncQuery {
    std::optional<std::string> user_fp;
};

constexpr auto fields_of(Tag<SessionSyncQuery>) {
    return fields("SessionSyncQuery", defaulted("user_fp", &SessionSyncQuery::user_fp));
}

/// The whole database, compressed. A shadow refuses.
Task<Response> serve_cluster_sync(ClusterState& cluster);

Task<Response> cluster_sessions_get(ClusterState& cluster, ClusterCaller caller,
                                    Query<SessionSyncQuery> query);

/// Answers 200 also when the store fails: the reply then has an "error".
Task<ApplyReport> cluster_sessions_post(ClusterState& cluster, ClusterCaller caller, const Request& request,
                                        JsonBody<SyncItems> body);

}  // namespace orva
