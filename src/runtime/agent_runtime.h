#pragma once

// Belongs to the event loop. Start-up makes one, and it outlives every task that runs an agent.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/broadcast.h"
#include "core/agent_config.h"
#include "core/todo_store.h"
#include "core/tool_registry.h"
#include "providers/provider_registry.h"
#include "runtime/events.h"
#include "runtime/session_registry.h"
#include "runtime/workspace_registry.h"

namespace orva {

class MemoryBackend;

struct RuntimeTimeLimits {
    Duration tool = 60s;            ///< For a tool that the engine runs itself; a session's actor sets none.
    Duration tool_answer = 300s;    ///< For each result that the engine waits for.
    Duration confirmation = 30s;    ///< Of silence, while a call waits for the user's consent.
    Duration stalled_reader = 30s;  ///< For which a request's full stream holds its run back.
    Duration shutdown = 5s;         ///< For the actor of a session that is being destroyed.
};

/// Everything that agents run with.
struct AgentRuntime {
    SessionRegistry sessions;
    WorkspaceRegistry workspaces;
    ProviderRegistry providers;
    ToolRegistry tools;
    TodoStore todos;

    /// By id. An agent listed here with a prompt composition has its system prompt built from layers.
    std::map<std::string, AgentConfig> agents;
    std::vector<std::shared_ptr<MemoryBackend>> memory_backends;
    /// Whose memories the layers recall when neither they nor the session say.
    std::optional<std::string> owner_identity;

    /// The progress of sub-agents.
    Broadcast<AgentEvent> agent_events{2048};

    /// Called after each turn that reached its `Done`, except a guest's, while `proactivity_enabled`.
    /// Must not wait: it starts the background review.
    std::function<void(std::vector<Message> history, std::string session_id)> review_turn;

    /// The owner's switch for learning from finished turns. Not stored.
    bool proactivity_enabled = true;

    /// Whether devices and guests may use the owner's providers.
    bool providers_shared = false;

    RuntimeTimeLimits time_limits;
};

}  // namespace orva
