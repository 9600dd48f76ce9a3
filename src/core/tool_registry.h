#pragma once

// Belongs to the event loop. It is filled at start-up and outlives every call that it runs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "core/message.h"
#include "core/tool.h"

namespace orva {

/// The tools under their names, in the order of their registration.
class ToolRegistry {
public:
    /// Of two tools with one name both are listed and the first is called.
    void register_tool(std::unique_ptr<Tool> tool);

    /// The definitions of the tools that `allowed_tools` lets through.
    [[nodiscard]] std::vector<ToolDefinition> definitions(const std::vector<std::string>& allowed_tools = {
                                                              "*"}) const;

    /// Runs and times the call; yields nothing when no tool has its exact name. Policy and time limits are
    /// the caller's business.
    Task<std::optional<ToolResult>> execute_tool_by_name(ToolCall call, ToolContext context) const;

private:
    struct RegisteredTool {
        ToolDefinition definition;
        std::unique_ptr<Tool> tool;
    };

    [[nodiscard]] Tool* find(std::string_view name) const;

    std::vector<RegisteredTool> tools_;
};

}  // namespace orva
