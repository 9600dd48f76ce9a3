#include "runtime/tool_policy.h"

#include "core/owner_key.h"

namespace orva {

ToolContext tool_context_of(const SessionConfig& config) {
    ToolContext context{.session_id = config.id,
                        .allowed_tools = config.tool_settings.allowed_tools,
                        .tool_permissions = config.agent.tool_permissions,
                        .owner_key = config.owner_key()};
    if (is_guest_key(context.owner_key)) context.allowed_tools.clear();
    return context;
}

ToolPermission permission_for(const ToolContext& context, const std::string& tool_name) {
    if (!is_tool_allowed(context.allowed_tools, tool_name)) return ToolPermission::Deny;
    return tool_permission(context.tool_permissions, tool_name);
}

ToolResult failed_result(const ToolCall& call, std::string output) {
    return {.tool_call_id = call.id, .output = std::move(output), .is_error = true};
}

ToolResult denied_result(const ToolCall& call) {
    return failed_result(call, fmt::format("Tool '{}' execution denied by agent policy", call.name));
}

}  // namespace orva
