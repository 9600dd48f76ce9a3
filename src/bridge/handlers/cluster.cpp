#include "bridge/handlers/cluster.h"

#include "cluster/headers.h"
#include "cluster/owner_check.h"

namespace orva {

Task<Response> cluster_status(ClusterState& cluster, const Request& request) {
    Response response = to_response(co_await cluster_status_snapshot(cluster));
    const auto challenge = request.headers.find_ascii(cluster_header::challenge);
    if (const auto& node_token = cluster.credentials.node_token; challenge && node_token) {
        response.headers.add(cluster_header::proof,
                             node_proof(*node_token, *challenge, cluster.peers.me().key()));
    }
    co_return response;
}

Task<ClusterStatus> cluster_peers(ClusterState& cluster, JsonBody<RegisterPayload> body) {
    cluster.peers.upsert_peer(registered_peer_info(*body));
    return cluster_status_snapshot(cluster);
}

Json cluster_event(ClusterState& cluster, JsonBody<ClusterEventPayload> body) {
    const Json event{{"_source", "cluster"},
                     {"payload", std::move(body->payload)},
                     {"session_id", body->session_id},
                     {"type", body->event_type}};
    cluster.sessions.event_bus().publish_event(domain_event::Raw{to_text(event)});
    return {{"ok", true}};
}

}  // namespace orva
