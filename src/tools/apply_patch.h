#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `apply_patch`: adds, updates, moves and deletes files. An operation that fails neither stops nor undoes
/// the others.
[[nodiscard]] std::unique_ptr<Tool> make_apply_patch_tool();

}  // namespace orva
