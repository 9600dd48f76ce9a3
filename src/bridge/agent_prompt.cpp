/*
 * Appends the id and UTF-8 root of each open workspace to the caller's options, then leaves the
 * rest to `build_system_prompt`.
 */
#include "bridge/agent_prompt.h"

namespace orva {

Task<std::string> build_agent_prompt(const BridgeState& state, PromptBuildOptions options) {
    for (const Workspace& workspace : state.runtime().workspaces.open_workspaces()) {
        options.open_workspaces.push_back({workspace.id, to_utf8(workspace.root)});
    }
    return build_system_prompt(state.agents, state.runtime().tools, std::move(options));
}

}  // namespace orva
