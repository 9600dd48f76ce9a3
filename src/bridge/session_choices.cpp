#include "bridge/session_choices.h"

namespace orva {
namespace {

/// The first of `keys` that is present decides, even when it holds no text.
std::optional<std::string> first_present(const Json& body, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (body.contains(key)) return string_member(body, key);
    }
    return std::nullopt;
}

std::string first_text(std::initializer_list<std::reference_wrapper<const Json>> values,
                       std::string otherwise) {
    for (const Json& value : values) {
        if (auto text = as_string(value)) return *std::move(text);
    }
    return otherwise;
}

}  // namespace

NewSession read_session_choices(const Json& body, const Json& defaults, const AgentDefinitions& agents) {
    const Json& model = member(body, "model");
    const ProviderConfig built_in;
    NewSession choices{
        .agent_id = first_present(body, {"agent_id", "agent", "agentId"}).value_or("default"),
        .model = first_text({model, member(body, "model_id"), member(model, "id"), member(defaults, "model")},
                            built_in.model),
        .provider =
            first_text({member(body, "provider"), member(model, "providerID"), member(defaults, "provider")},
                       built_in.provider),
        .max_tool_calls = u64_member(body, "max_tool_calls"),
        .tag = string_member(body, "tag"),
    };
    if (const auto agent = agents.find(choices.agent_id); agent != agents.end()) {
        choices.allowed_tools = agent_allowed_tools(agent->second);
        choices.tool_permissions = agent_tool_permissions(agent->second);
    }
    return choices;
}

std::optional<std::string> read_workspace_id(const Json& body) {
    return first_present(body, {"workspace_id", "workspaceID"});
}

}  // namespace orva
