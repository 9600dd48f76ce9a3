#include "bridge/cluster_routes.h"

#include "bridge/cluster_auth.h"
#include "bridge/handlers/cluster.h"
#include "bridge/handlers/cluster_join.h"
#include "bridge/handlers/cluster_sync.h"
#include "net/cors.h"

namespace orva {
namespace {

using enum Method;

// clang-format off
const RouteFor<ClusterState> routes[] = {
    {Get,  "/api/v1/cluster/status",             cluster_status},
    {Get,  "/api/v1/cluster/sync",               serve_cluster_sync},
    {Post, "/api/v1/cluster/peers",              cluster_peers},
    {Post, "/api/v1/cluster/events",             cluster_event},
    {Get,  "/api/v1/cluster/sessions",           cluster_sessions_get},
    {Post, "/api/v1/cluster/sessions",           cluster_sessions_post, max_sync_bytes},
    {Post, "/api/v1/cluster/join/request",       join_request},
    {Get,  "/api/v1/cluster/join/status/{code}", join_status},
};
// clang-format on

}  // namespace

void add_cluster_routes(Router& router, ClusterState& cluster) {
    const MiddlewareChain gate{allow_any_origin, std::bind_front(cluster_auth, std::ref(cluster))};
    router.add(routes, cluster, gate);
    router.set_fallback_middleware(gate);
}

}  // namespace orva
