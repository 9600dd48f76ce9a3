#pragma once

// What a session may do with tools. The engine and the session's actor both decide by these.

#include <string>

#include "core/message.h"
#include "core/session_config.h"
#include "core/tool.h"

namespace orva {

/// The policy that the session's calls run under. A guest is allowed no tool.
ToolContext tool_context_of(const SessionConfig& config);

/// `Deny` also for a tool that the allowed list leaves out.
ToolPermission permission_for(const ToolContext& context, const std::string& tool_name);

/// The result of a call that did not run.
ToolResult failed_result(const ToolCall& call, std::string output);
ToolResult denied_result(const ToolCall& call);

}  // namespace orva
