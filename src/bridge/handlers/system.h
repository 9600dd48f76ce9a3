#pragma once

// Health, the tools as commands, the shells and the fixed replies of the system area.

#include "bridge/state.h"
#include "bridge/workspace_query.h"
#include "net/extractors.h"

namespace orva {

Json get_health();

/// The registered tools, as the model is shown them.
Json get_commands(BridgeState& state, Query<WorkspaceQuery>);

/// The names of the shells that are in "PATH".
Task<Json> pty_shells();

// The daemon keeps no terminal sessions and no MCP configuration; front ends get fixed replies.
Json pty_remove(PathParam);
Json get_mcp(Query<WorkspaceQuery>);

}  // namespace orva
