#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `code_search`: searches source code with ripgrep, or by itself when that program is missing or fails.
[[nodiscard]] std::unique_ptr<Tool> make_code_search_tool(Duration time_limit = std::chrono::seconds(30));

}  // namespace orva
