#pragma once

// The header of a skill's markdown file: read once here for the skills store, the skill tool and the system
// prompt, and written here for every writer of a skill. Pure, and safe from any thread.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace orva {

/// Whether `row` opens or closes a front matter: "---", blanks aside.
[[nodiscard]] bool is_front_matter_fence(std::string_view row);

/// The rows between the first fence and the next, or from the only one to the end; none without a fence.
[[nodiscard]] std::vector<std::string_view> front_matter_of(std::string_view document
                                                            [[clang::lifetimebound]]);

/// What follows the fence that closes the front matter. Where no fence closes it, what follows the one that
/// opens it, so that a header left open hides nothing below it; the whole document where none opens it.
[[nodiscard]] std::string_view text_below_front_matter(std::string_view document [[clang::lifetimebound]]);

/// The keys of a skill's header, in the order in which its writers write them.
inline constexpr std::string_view skill_keys[] = {"name",       "description", "pattern",
                                                  "confidence", "source",      "created"};

/// What a front matter says of each of its keys.
class FrontMatter {
public:
    /// None for a key that is missing or whose value is no text, such as a list.
    [[nodiscard]] std::optional<std::string> value(std::string_view key) const;

private:
    using Values = std::map<std::string, std::optional<std::string>, std::less<>>;

    friend Result<FrontMatter, std::string> parse_front_matter(std::string_view document);
    friend FrontMatter read_front_matter(std::string_view document);
    friend FrontMatter read_skill_keys(std::string_view document);

    Values values_;
    /// Read by its rows, where a value between double quotes is read as YAML reads it when it is asked for.
    bool by_rows_ = false;
    /// Keys of `skill_keys` that the front matter lacks, from the rows searched besides it, as they stand.
    Values below_;
};

/// The front matter of `document` read as YAML, so that folded, literal and quoted values mean what they
/// say; values are trimmed at both ends, and a null value is the empty text. Fails with the YAML reader's
/// account of where and why when its rows are no YAML mapping, and without reading them when they are
/// longer than a skill's header can sensibly be. A document without a front matter has one without keys.
[[nodiscard]] Result<FrontMatter, std::string> parse_front_matter(std::string_view document);

/// `parse_front_matter`, or, where that fails, what the "key: value" rows say: the trimmed text after the
/// first ": " of the first row that begins with the key and a colon, and nothing for a key whose first row
/// has no ": ". A value that is plain text, such as "Pattern: bug_fix", is no YAML, but it is still read; a
/// value between double quotes is read as YAML reads it, so that a header too long for YAML reads back as
/// it was written. Costs no more than a pass over the document.
[[nodiscard]] FrontMatter read_front_matter(std::string_view document);

/// `read_front_matter`, and each of `skill_keys` that the front matter lacks as the first row below it that
/// begins with the key and a colon says, the trimmed text after its first ": " (nothing where it has none):
/// a skill's file may keep a key in its body. A document without a front matter is read by all its rows.
[[nodiscard]] FrontMatter read_skill_keys(std::string_view document);

/// A front matter of these keys and values, fences included, that `read_front_matter` reads back as the
/// same values, ends trimmed, however long: each value as it stands where YAML reads it so, else
/// double-quoted with escapes.
[[nodiscard]] std::string write_front_matter(
    std::span<const std::pair<std::string_view, std::string_view>> fields);

/// 0 for what is no number. As `parse_any_float`, takes the words for infinity and not-a-number too.
[[nodiscard]] double parse_confidence(std::string_view text);

}  // namespace orva
