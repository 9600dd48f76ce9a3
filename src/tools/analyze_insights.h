#pragma once

#include <memory>

#include "core/tool.h"
#include "storage/tool_storage.h"

namespace orva {

/// `analyze_insights`: statistics of the newest stored sessions.
[[nodiscard]] std::unique_ptr<Tool> make_analyze_insights_tool(ToolStorage storage);

}  // namespace orva
