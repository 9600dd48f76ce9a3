#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `read`: the text of one file of at most 1 MiB, unchanged.
[[nodiscard]] std::unique_ptr<Tool> make_read_tool();

}  // namespace orva
