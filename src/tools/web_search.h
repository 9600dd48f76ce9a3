#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `web_search`: asks the instant-answer service at ORVA_SEARCH_URL.
[[nodiscard]] std::unique_ptr<Tool> make_web_search_tool();

}  // namespace orva
