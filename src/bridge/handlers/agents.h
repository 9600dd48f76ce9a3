#pragma once

// The routes of the agents that front ends choose from, below "/api/v1/agents".

#include "bridge/api_error.h"
#include "bridge/state.h"
#include "net/extractors.h"

namespace orva {

Json get_agents(BridgeState& state);
ApiResult<> get_agent(BridgeState& state, PathParam id);

/// Stores any JSON value under the id, without looking inside it.
ApiResult<> save_agent(BridgeState& state, PathParam id, TextBody body);
ApiResult<> delete_agent(BridgeState& state, PathParam id);

/// The system prompt that the agent would have outside any session and workspace.
Task<ApiResult<>> preview_agent_prompt(BridgeState& state, PathParam id);

}  // namespace orva
