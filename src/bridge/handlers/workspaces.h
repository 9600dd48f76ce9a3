#pragma once

// The routes of the open workspaces, below "/api/v1/workspaces".

#include "bridge/api_error.h"
#include "bridge/state.h"
#include "net/extractors.h"

namespace orva {

Json list_workspaces(BridgeState& state);

/// Neither checks nor creates the folder. One that is open already keeps its id.
Json open_workspace(BridgeState& state, JsonBody<Json> body);
ApiResult<> get_workspace(BridgeState& state, PathParam id);

/// An id that is not open is no error.
Json close_workspace(BridgeState& state, PathParam id);

}  // namespace orva
