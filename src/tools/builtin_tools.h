#pragma once

// The tools that come with the daemon, and the services that they work with. Start-up registers them once.

#include "core/tool_registry.h"
#include "runtime/agent_runtime.h"
#include "storage/tool_storage.h"
#include "workspace/proposal_store.h"

namespace orva {

class BrowserService;
class SqliteMemoryBackend;

/// What the built-in tools work with. All of it outlives the registry.
struct ToolServices {
    AgentRuntime& runtime;
    ToolStorage storage;
    std::shared_ptr<SqliteMemoryBackend> memory;  ///< Null when it could not be opened.
    ProposalStore proposals;
    BrowserService& browser;
};

/// Registers every built-in tool, in the order in which models and front ends see them.
void register_builtin_tools(ToolRegistry& registry, const ToolServices& services);

}  // namespace orva
