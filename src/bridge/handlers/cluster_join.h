#pragma once

// The routes by which a kiosk joins its owner's body, below "/api/v1/cluster/join".

#include "bridge/api_error.h"
#include "cluster/join.h"
#include "net/extractors.h"

namespace orva {

Task<FlatResult<>> join_request(ClusterState& cluster, JsonBody<JoinRequestPayload> body);

/// Polled until the owner has approved; then this body has joined.
Task<FlatResult<>> join_status(ClusterState& cluster, PathParam code);

}  // namespace orva
