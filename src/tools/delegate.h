#pragma once

#include <memory>

#include "core/tool.h"
#include "runtime/agent_runtime.h"

namespace orva {

/// `delegate`: has a sub-agent carry out a task, under its caller's tool permissions, and yields the report.
[[nodiscard]] std::unique_ptr<Tool> make_delegate_tool(AgentRuntime& runtime);

}  // namespace orva
