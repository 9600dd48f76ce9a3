#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `grep`: the first 50 lines that match a regular expression, in a file or in all files of a tree.
[[nodiscard]] std::unique_ptr<Tool> make_grep_tool();

}  // namespace orva
