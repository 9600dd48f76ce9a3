#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `write`: creates a file with its folders, or replaces its content in place.
[[nodiscard]] std::unique_ptr<Tool> make_write_tool();

}  // namespace orva
