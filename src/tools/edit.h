#pragma once

// The `edit` tool, and the reading of its output by which a revert later finds what an edit changed.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/tool.h"

namespace orva {

/// `edit`: replaces the one occurrence of a text in a file, or all of them.
[[nodiscard]] std::unique_ptr<Tool> make_edit_tool();

/// What an `edit` that succeeded tells, read back from its output by a revert.
struct EditReport {
    std::size_t replacements = 0;
    /// Of the whole file before and after the edit: by these a revert knows the file as the edit left it.
    /// Absent from the reports of older versions.
    std::optional<std::string> digest_before;
    std::optional<std::string> digest_after;

    bool operator==(const EditReport&) const = default;
};

/// The digest that an `EditReport` holds of `text`.
std::string edit_digest(std::string_view text);

/// The output of an `edit` that changed `replacements` places of `file`, from `before` into `after`.
std::string edit_report(std::string_view file, std::size_t replacements, std::string_view before,
                        std::string_view after);

/// Nothing unless `output` reports a success.
std::optional<EditReport> read_edit_report(std::string_view output);

}  // namespace orva
