#pragma once

#include "bridge/state.h"

namespace orva {

/// `build_system_prompt` with the bridge's agents, the registered tools and the workspaces that are open.
Task<std::string> build_agent_prompt(const BridgeState& state, PromptBuildOptions options);

}  // namespace orva
