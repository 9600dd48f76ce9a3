#pragma once

// Reading the header of a skill's markdown file, for the skills store and the system prompt. Pure, and
// safe from any thread.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace orva {

/// Whether `row` opens or closes a front matter: "---", blanks aside.
[[nodiscard]] bool is_front_matter_fence(std::string_view row);

/// The rows between the first fence and the next, or from the only one to the end; none without a fence.
[[nodiscard]] std::vector<std::string_view> front_matter_of(std::string_view document
                                                            [[clang::lifetimebound]]);

/// The trimmed text after the first ": " of the first of `rows` that begins with `key` and a colon.
[[nodiscard]] std::optional<std::string> front_matter_value(std::span<const std::string_view> rows,
                                                            std::string_view key);

/// What a front matter says of each of its keys.
class FrontMatter {
public:
    /// None for a key that is missing or whose value is no text, such as a list.
    [[nodiscard]] std::optional<std::string> value(std::string_view key) const;

private:
    friend Result<FrontMatter, std::string> parse_front_matter(std::string_view document);
    friend FrontMatter read_front_matter(std::string_view document);

    std::map<std::string, std::optional<std::string>, std::less<>> values_;
};

/// The front matter of `document` read as YAML, so that folded, literal and quoted values mean what they
/// say; a null value is the empty text. Fails with the YAML reader's account of where and why when its rows
/// are no YAML mapping. A document without a front matter has one without keys.
[[nodiscard]] Result<FrontMatter, std::string> parse_front_matter(std::string_view document);

/// `parse_front_matter`, or, where that fails, what the "key: value" rows say, as `front_matter_value`
/// reads them: a value that is plain text, such as "Pattern: bug_fix", is no YAML, but it is still read.
[[nodiscard]] FrontMatter read_front_matter(std::string_view document);

/// 0 for what is no number. As `parse_any_float`, takes the words for infinity and not-a-number too.
[[nodiscard]] double parse_confidence(std::string_view text);

}  // namespace orva
