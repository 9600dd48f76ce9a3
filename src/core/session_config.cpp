/*
 * Finds a session's owner in its metadata, and builds new sessions.
 */
#include "core/session_config.h"

#include "support/random.h"

namespace orva {

std::optional<std::string> SessionConfig::owner_key() const {
    const auto entry = metadata.find("owner");
    // Only a missing entry gives nothing; an empty one is returned as an empty key.
    if (entry == metadata.end()) return std::nullopt;
    return entry->second;
}

std::string default_system_prompt() {
    return R"(You are ORVA, an engineering agent with filesystem access.

You have tools. Use them when needed:
- bash: execute commands
- read: read files
- write: write files
- edit: edit specific lines
- glob: find files by pattern
- grep: search text in files
- fetch: download URLs

Respond in the same language as the user. First think, then act.
)";
}

SessionConfig new_session_config(std::string agent_id, std::string model) {
    SessionConfig config{.id = new_uuid(), .system_prompt = default_system_prompt()};
    config.agent.id = std::move(agent_id);
    // Agent and provider both need the model, so it is copied here before the next line moves it
    // away. The provider itself stays the default one.
    config.agent.model = model;
    config.provider_config.model = std::move(model);
    return config;
}

}  // namespace orva
