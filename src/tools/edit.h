#pragma once

// The `edit` tool, and the reading of its output by which a revert later finds what an edit changed.

#include <memory>
#include <optional>
#include <string_view>

#include "core/tool.h"

namespace orva {

/// `edit`: replaces the one occurrence of a text in a file, or all of them.
[[nodiscard]] std::unique_ptr<Tool> make_edit_tool();

/// How many places an `edit` changed, read from its output. Nothing unless that reports a success.
std::optional<std::size_t> replacements_reported(std::string_view output);

}  // namespace orva
