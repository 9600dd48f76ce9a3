#pragma once

// The cluster's own routes: its status, the peers that register, and the events of other bodies.

#include "cluster/status.h"
#include "net/extractors.h"
#include "net/response.h"

namespace orva {

struct ClusterEventPayload {
    std::string event_type;
    std::string session_id;
    Json payload;
};

constexpr auto fields_of(Tag<ClusterEventPayload>) {
    using E = ClusterEventPayload;
    return fields("ClusterEventPayload", required("event_type", &E::event_type),
                  required("session_id", &E::session_id), defaulted("payload", &E::payload));
}

/// A body that has a node token also answers an "x-orva-challenge" with an "x-orva-proof".
Task<Response> cluster_status(ClusterState& cluster, const Request& request);

Task<ClusterStatus> cluster_peers(ClusterState& cluster, JsonBody<RegisterPayload> body);

/// Passes an event of another body on to this one's global stream.
Json cluster_event(ClusterState& cluster, JsonBody<ClusterEventPayload> body);

}  // namespace orva
