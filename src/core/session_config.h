#pragma once

// What a session runs with: its agent, model, tools and limits. The store keeps it with the session.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/agent_config.h"
#include "core/free_model.h"

namespace orva {

/// Which model a session talks to. Endpoints and keys belong to the providers themselves.
struct ProviderConfig {
    std::string provider = free_provider;
    std::string model = free_model;
    std::optional<std::uint32_t> max_tokens;  ///< Not stored.
    std::optional<float> temperature;         ///< Not stored.

    bool operator==(const ProviderConfig&) const = default;
};

struct ToolSettings {
    /// Names of the tools that the session may use; an entry "*" stands for all.
    std::vector<std::string> allowed_tools{"*"};

    bool operator==(const ToolSettings&) const = default;
};

/// What one session runs with.
struct SessionConfig {
    std::string id;
    AgentConfig agent = default_agent_config();
    std::string title;
    std::string system_prompt;
    ProviderConfig provider_config;
    ToolSettings tool_settings;
    /// Free entries, such as "owner", "tag" and "user_state".
    std::map<std::string, std::string> metadata;
    std::uint64_t max_tool_calls = 20;
    std::uint64_t max_total_tokens = 40000;
    bool disable_auto_summarize = false;

    /// The metadata entry "owner": whose session this is ("owner", "user:…", "device:…", "guest:…").
    [[nodiscard]] std::optional<std::string> owner_key() const;

    bool operator==(const SessionConfig&) const = default;
};

/// The prompt of sessions and sub-agents that have none of their own.
[[nodiscard]] std::string default_system_prompt();

/// A new session with a random id, the default system prompt, and the default agent under `agent_id`.
[[nodiscard]] SessionConfig new_session_config(std::string agent_id, std::string model);

}  // namespace orva
