#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `edit`: replaces the one occurrence of a text in a file, or all of them.
std::unique_ptr<Tool> make_edit_tool();

}  // namespace orva
