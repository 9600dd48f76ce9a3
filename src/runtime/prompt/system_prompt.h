#pragma once

// The system prompt of an agent that is defined as JSON. Belongs to the event loop.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "core/tool_registry.h"
#include "runtime/prompt/state_block.h"
#include "support/json.h"

namespace orva {

/// The agents' definitions by id, as the agents API stores them.
using AgentDefinitions = std::map<std::string, Json, std::less<>>;

/// The texts of the definition's "allowedTools"; "*" when that is no array.
std::vector<std::string> agent_allowed_tools(const Json& agent);

/// The definition's "toolPermissions" by tool; "auto" for a value that is no text.
std::map<std::string, std::string> agent_tool_permissions(const Json& agent);

struct WorkspaceListing {
    std::string id;
    std::string root;
};

struct PromptBuildOptions {
    std::string agent_id;
    std::optional<std::string> session_id;  ///< Absent before the session exists.
    std::optional<std::string> owner_key;   ///< The session's. A guest is shown no project files.
    std::optional<std::string> workspace;   ///< The folder whose project files are read; never an id.
    std::vector<WorkspaceListing> open_workspaces;
    StateBlock state;  ///< Ends the prompt, even that of an unknown agent.
};

/// Identity, tools, context, project files, restrictions and state, as far as there are any. Never fails:
/// an unknown agent has no sections of its own. `agents` and `tools` are read before the first wait.
Task<std::string> build_system_prompt(const AgentDefinitions& agents, const ToolRegistry& tools,
                                      PromptBuildOptions options);

}  // namespace orva
