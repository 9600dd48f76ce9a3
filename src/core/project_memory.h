#pragma once

// A project's `.orva.md`, which grows and is never rewritten. These calls block; any thread may make them.
//
// Only what this user keeps counts as the project's memory: a folder of another user, such as a shared
// temporary folder, or a file that another user made or linked there, may have been put there to gather
// what the agent notes, or to put words in its prompt.

#include <optional>
#include <string_view>

#include "platform/io_error.h"
#include "platform/path.h"

namespace orva {

inline constexpr std::string_view project_memory_name = ".orva.md";

/// The nearest at or above `folder` that this user owns, in a folder of this user, and that is no link.
/// The search ends below the first folder that another user owns.
[[nodiscard]] std::optional<Path> find_project_memory_file(Path folder);

/// Adds `block` at the end, whole; callers take turns. A missing file is created open to this user alone,
/// and begins with `heading`. A link, or a file of another user, is refused.
IoResult<> append_to_project_memory(const Path& file, std::string_view block, std::string_view heading = {});

}  // namespace orva
