#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `trace_imports`: the imports of one source file, each with the file or folder that it refers to.
[[nodiscard]] std::unique_ptr<Tool> make_trace_imports_tool();

}  // namespace orva
