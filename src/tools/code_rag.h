#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `code_rag`: indexes source files, and finds the pieces of them that are closest to a query.
[[nodiscard]] std::unique_ptr<Tool> make_code_rag_tool();

}  // namespace orva
