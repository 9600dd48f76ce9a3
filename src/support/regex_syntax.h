#pragma once

// How `Regex` reads a pattern before RE2 compiles it: it gives the character classes their Unicode sense
// and finds the literal that lets a search skip text that cannot match. Only for `support/regex.cpp`.

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace orva::detail {

/// A piece of a pattern, with `\w`, `\d` and `\s` spelled out: RE2's own know only ASCII.
struct RegexToken {
    enum class Kind {
        Atom,  ///< Matches one character.
        Anchor,
        WordBoundary,
        Repetition,
        Alternation,
        GroupStart,
        GroupEnd,
        Flags,
    };

    Kind kind;
    std::string text;     ///< In RE2's syntax.
    std::string literal;  ///< The character of an atom that plainly stands for just one.
};

/// Finding the faults of a pattern is, with few exceptions, left to RE2.
Result<std::vector<RegexToken>> tokenize_regex(std::string_view pattern);

/// The longest text that plainly occurs in every match; empty when there is none.
std::string required_literal(const std::vector<RegexToken>& tokens);

}  // namespace orva::detail
