#pragma once

// What the files of a project and of the user add to a prompt. Everything here blocks; a file that cannot
// be read adds nothing.

#include <optional>
#include <string>

namespace orva {

/// The section with the first 8 KiB of the first of these that has any content: the workspace's
/// `AGENTS.md`, the user's own, the workspace's `CLAUDE.md`.
[[nodiscard]] std::optional<std::string> find_project_rules(const std::optional<std::string>& workspace);

/// The project's memory, its rules and the first skills, as far as there are any.
[[nodiscard]] std::string project_files_section(const std::string& workspace);

}  // namespace orva
