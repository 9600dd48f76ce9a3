#pragma once

// The slash commands of a session, "/api/v1/sessions/{id}/command".

#include "bridge/session_access.h"

namespace orva {

/// A slash command: "/title", "/temperature" or "/clear". Any other runs as a prompt, and is answered when
/// the run has ended. The reply's "type" tells what happened, wrong usage included.
Task<ApiResult<>> run_session_command(BridgeState& state, AuthIdentity caller, PathParam id, TextBody body);

}  // namespace orva
