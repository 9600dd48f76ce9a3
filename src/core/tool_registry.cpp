#include "core/tool_registry.h"

#include "support/log.h"
#include "support/time.h"

namespace orva {
namespace {

/// A fault in a tool fails its call, so that the model is answered and the run goes on.
Task<ToolOutput> execute_contained(Tool& tool, ToolCall call, ToolContext context) {
    try {
        co_return co_await tool.execute(std::move(call.arguments), std::move(context));
    } catch (const std::exception& error) {
        if (is_cancellation(error)) throw;
        log_error("[tools] '{}' failed unexpectedly: {}", call.name, error.what());
        co_return fail("Tool '{}' failed: {}", call.name, error.what());
    }
}

}  // namespace

void ToolRegistry::register_tool(std::unique_ptr<Tool> tool) {
    tools_.push_back({tool->definition(), std::move(tool)});
}

std::vector<ToolDefinition> ToolRegistry::definitions(const std::vector<std::string>& allowed_tools) const {
    std::vector<ToolDefinition> allowed;
    for (const RegisteredTool& entry : tools_) {
        if (is_tool_allowed(allowed_tools, entry.definition.name)) allowed.push_back(entry.definition);
    }
    return allowed;
}

Task<std::optional<ToolResult>> ToolRegistry::execute_tool_by_name(ToolCall call, ToolContext context) const {
    Tool* tool = find(call.name);
    if (!tool) co_return std::nullopt;

    const Stopwatch stopwatch;
    std::string call_id = call.id;
    ToolOutput output = co_await execute_contained(*tool, std::move(call), std::move(context));
    co_return ToolResult{.tool_call_id = std::move(call_id),
                         .output = std::move(output ? *output : output.error()),
                         .duration_ms = stopwatch.elapsed_milliseconds(),
                         .is_error = !output};
}

Tool* ToolRegistry::find(std::string_view name) const {
    for (const RegisteredTool& entry : tools_) {
        if (entry.definition.name == name) return entry.tool.get();
    }
    return nullptr;
}

}  // namespace orva
