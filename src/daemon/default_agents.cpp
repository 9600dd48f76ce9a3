#include "daemon/default_agents.h"

#include "core/free_model.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr std::string_view agents_file_name = "default-agents.json";

/// Nothing where there is no file: that is the usual case, and no fault.
Result<std::optional<AgentDefinitions>> read_agents_file() {
    const Path file = TRY(executable_path()).parent_path() / agents_file_name;
    const auto text = read_text_file(file);
    if (!text && text.error().nothing_at_path()) return std::nullopt;
    if (!text) return fail("{}: {}", file, text.error());
    const Json agents = TRY(parse_json(*text).map_error(
        [&](const std::string& why) { return fmt::format("{}: {}", file, why); }));
    if (!agents.is_object()) return fail("{}: expected an object, found {}", file, agents.type_name());
    return agents.get<AgentDefinitions>();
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
    const auto agents = read_agents_file();
    if (agents && *agents) return **agents;
    if (agents) {
        log_error("[bridge] Using inline fallback agents ({} not found)", agents_file_name);
    } else {
        log_error("[bridge] Using inline fallback agents (could not read {})", agents.error());
    }
    return {{"orva-engineer", fallback_agent()}};
}

}  // namespace orva
