#pragma once

// The global event stream, "/api/v1/events".

#include "bridge/auth_identity.h"
#include "bridge/auth_middleware.h"
#include "bridge/state.h"
#include "net/response.h"

namespace orva {

/// Streams what is published from now on, as far as it concerns sessions that the caller owns, until the
/// caller's token is revoked or its user deleted.
Response global_event(BridgeState& state, AuthIdentity caller, PresentedCredentials presented);

}  // namespace orva
