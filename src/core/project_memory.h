#pragma once

// A project's `.orva.md`, which grows and is never rewritten. These calls block; any thread may make them.

#include <optional>
#include <string_view>

#include "platform/io_error.h"
#include "platform/path.h"

namespace orva {

inline constexpr std::string_view project_memory_name = ".orva.md";

/// The nearest one at or above `folder`.
[[nodiscard]] std::optional<Path> find_project_memory_file(Path folder);

/// Adds `block` at the end, whole; callers take turns. A missing file is created, and begins with `heading`.
IoResult<> append_to_project_memory(const Path& file, std::string_view block, std::string_view heading = {});

}  // namespace orva
