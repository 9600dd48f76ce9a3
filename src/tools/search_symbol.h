#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `search_symbol`: the lines of source files that look like the definition of a name.
[[nodiscard]] std::unique_ptr<Tool> make_search_symbol_tool();

}  // namespace orva
