#pragma once

// Belongs to the event loop.

#include <string>

#include "async/channel.h"
#include "bridge/auth_middleware.h"
#include "bridge/state.h"
#include "net/response.h"

namespace orva {

/// The reply that sends `events` on until their channel closes. When it is dropped earlier, even unsent,
/// or its caller is revoked or deleted, it cancels the run that feeds it, and no other.
Response prompt_stream(BridgeState& state, std::string session_id, Receiver<DomainEvent> events,
                       AuthIdentity caller, PresentedCredentials presented);

}  // namespace orva
