#pragma once

#include "bridge/state.h"
#include "net/router.h"

namespace orva {

/// The gate before the route table. It attaches an `AuthIdentity` to a request that it admits, and none to
/// a public one. It refuses with an empty body: 401 without a token or with a revoked one, else 403.
Task<Response> auth_middleware(BridgeState& state, Request& request, Next next);

}  // namespace orva
