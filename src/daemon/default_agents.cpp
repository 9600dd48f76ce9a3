#include "daemon/default_agents.h"

#include "core/free_model.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"

namespace orva {
namespace {

Result<Json> read_agents_file() {
    return parse_json(TRY(read_text_file(TRY(executable_path()).parent_path() / "default-agents.json")));
}

Json fallback_agent() {
    return {
        {"id", "orva-engineer"},
        {"name", "ORVA Engineer"},
        {"description", "Fallback agent"},
        {"icon", "🤖"},
        {"provider", free_provider},
        {"model", free_model},
        {"systemPrompt", "Eres ORVA Engineer."},
        {"allowedTools", {"bash", "read", "write", "glob", "grep"}},
        {"toolPermissions", Json::object()},
        {"isDefault", true},
        {"contextInjection",
         {{"enabled", true},
          {"includeAgents", true},
          {"includeApps", true},
          {"includeWorkspaces", true},
          {"includeSessionInfo", true}}},
    };
}

}  // namespace

AgentDefinitions load_default_agents() {
    if (const auto agents = read_agents_file(); agents && agents->is_object()) {
        return agents->get<AgentDefinitions>();
    }
    log_error("[bridge] Using inline fallback agents (default-agents.json not found)");
    return {{"orva-engineer", fallback_agent()}};
}

}  // namespace orva
