#pragma once

// Wildcard patterns. Nothing here does I/O. Letters match with their case, on every system.

#include <string>
#include <string_view>

#include "support/regex.h"

namespace orva {

/// Whether `{a,b}` stands for its alternatives. Braces without a partner or a comma are always literal.
enum class Braces { Literal, Alternatives };

/// The expression for whole paths, with "/" between their names, that match `pattern`: "*" is any run of
/// characters within a name, "?" one such character, "**/" any number of folders and "**" anything at all.
std::string glob_to_regex(std::string_view pattern, Braces braces);

/// A pattern with alternatives, compiled. One too large to compile matches only its own text.
class GlobPattern {
public:
    explicit GlobPattern(std::string_view pattern);

    /// The pattern's own text always matches, so that a name with braces in it can be found.
    bool matches(std::string_view path) const { return path == text_ || (regex_ && regex_->is_match(path)); }

private:
    std::string text_;
    Result<Regex> regex_;
};

}  // namespace orva
