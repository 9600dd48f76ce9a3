#pragma once

// The routes by which the user decides on the tool calls that wait for consent.

#include "bridge/api_error.h"
#include "bridge/state.h"
#include "bridge/workspace_query.h"
#include "net/extractors.h"

namespace orva {

/// A fixed summary with the number of sessions. It is not the policy of any agent.
Json get_permissions(BridgeState& state, Query<WorkspaceQuery>);

/// Hands the user's decision on a tool call to its session. Anything but `"approved": true` denies.
/// An approval is answered once the tool has run.
Task<ApiResult<>> permission_reply(BridgeState& state, PathParam id, TextBody body);

}  // namespace orva
