#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// The `browser` of a tool list that has no browser service: it can only fetch a page and yield its text.
[[nodiscard]] std::unique_ptr<Tool> make_http_browser_tool();

}  // namespace orva
