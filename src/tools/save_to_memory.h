#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `save_to_memory`: adds a section to the nearest `.orva.md`, which it never creates.
[[nodiscard]] std::unique_ptr<Tool> make_save_to_memory_tool();

}  // namespace orva
