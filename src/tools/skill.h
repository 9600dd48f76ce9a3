#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `skill`: describes the skill of a given name.
[[nodiscard]] std::unique_ptr<Tool> make_skill_tool();

}  // namespace orva
