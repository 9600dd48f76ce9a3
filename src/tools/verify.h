#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `verify`: checks a list of assumptions about files, and changes nothing.
[[nodiscard]] std::unique_ptr<Tool> make_verify_tool();

}  // namespace orva
