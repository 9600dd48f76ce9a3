#pragma once

// The agent that a session carries in its config, in the JSON form in which the store keeps it, and the
// one that a session gets when it names none of its own.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/free_model.h"
#include "core/prompt_composition.h"
#include "support/record.h"

namespace orva {

/// The agent that a session runs. A run takes its provider, model and allowed tools from the session; the
/// members of those names here are only kept.
struct AgentConfig {
    std::string id;
    std::string name;
    std::string description;
    std::string icon;
    std::string provider;
    std::string model;
    std::string system_prompt;
    std::vector<std::string> allowed_tools;
    std::map<std::string, std::string> tool_permissions;  ///< By tool name; see `tool_permission`.
    bool is_default = false;
    std::optional<std::string> mode;
    std::vector<std::string> permissions;
    std::optional<PromptCompositionConfig> prompt_composition;

    bool operator==(const AgentConfig&) const = default;
};

constexpr auto fields_of(Tag<AgentConfig>) {
    return fields("AgentConfig", required("id", &AgentConfig::id), defaulted("name", &AgentConfig::name),
                  defaulted("description", &AgentConfig::description), defaulted("icon", &AgentConfig::icon),
                  defaulted("provider", &AgentConfig::provider), defaulted("model", &AgentConfig::model),
                  defaulted("system_prompt", &AgentConfig::system_prompt),
                  defaulted("allowed_tools", &AgentConfig::allowed_tools),
                  defaulted("tool_permissions", &AgentConfig::tool_permissions),
                  defaulted("is_default", &AgentConfig::is_default), defaulted("mode", &AgentConfig::mode),
                  defaulted("permissions", &AgentConfig::permissions),
                  defaulted("prompt_composition", &AgentConfig::prompt_composition));
}

[[nodiscard]] inline AgentConfig default_agent_config() {
    return {.id = "default", .name = "Default", .icon = "🤖", .provider = free_provider, .model = "default"};
}

}  // namespace orva
