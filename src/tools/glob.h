#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `glob`: the sorted paths of the files that match a wildcard pattern.
[[nodiscard]] std::unique_ptr<Tool> make_glob_tool();

}  // namespace orva
