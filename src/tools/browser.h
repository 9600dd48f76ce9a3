#pragma once

#include <memory>

#include "browser/service.h"
#include "core/tool.h"

namespace orva {

/// `browser`: drives the daemon's real browser.
[[nodiscard]] std::unique_ptr<Tool> make_browser_tool(BrowserService& browser);

}  // namespace orva
