#pragma once

// Reading the header lines of a skill's markdown file, for the skills store and the system prompt. Pure, and
// safe from any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

/// Whether `row` opens or closes a front matter: "---", blanks aside.
[[nodiscard]] bool is_front_matter_fence(std::string_view row);

/// The rows between the first fence and the next, or from the only one to the end; none without a fence.
[[nodiscard]] std::vector<std::string_view> front_matter_of(std::string_view document
                                                            [[clang::lifetimebound]]);

/// The trimmed text after the first ": " of the first of `rows` that begins with `key` and a colon.
[[nodiscard]] std::optional<std::string> front_matter_value(std::span<const std::string_view> rows,
                                                            std::string_view key);

/// 0 for what is no number. As `parse_any_float`, takes the words for infinity and not-a-number too.
[[nodiscard]] double parse_confidence(std::string_view text);

}  // namespace orva
