/*
 * Translates wildcard patterns into anchored regular expressions. A first pass marks the braces
 * and commas that form real sets. A second goes from left to right and takes a wildcard, a marked
 * brace or comma, or one literal character, which it escapes.
 */
#include "tools/glob_pattern.h"

#include <algorithm>
#include <vector>

#include "support/text.h"

namespace orva {
namespace {

struct Translation {
    std::string_view glob;
    std::string_view regex;
};

constexpr Translation wildcards[] = {{"**/", "(?:.*/)?"}, {"**", ".*"}, {"*", "[^/]*"}, {"?", "[^/]"}};

/// For each byte of `pattern`, whether it is a brace or a comma of a set of alternatives.
std::vector<bool> find_alternatives(std::string_view pattern) {
    std::vector<bool> marked(pattern.size());
    // A stack with the offsets of each open set, so that a comma belongs to the innermost one.
    std::vector<std::vector<std::size_t>> open_sets;
    for (std::size_t offset = 0; offset < pattern.size(); ++offset) {
        const char byte = pattern[offset];
        if (byte == '{') open_sets.emplace_back();
        if (open_sets.empty() || !contains("{,}", byte)) continue;

        open_sets.back().push_back(offset);
        if (byte != '}') continue;
        // The two braces alone make 2 marks, so "{a}" stays literal while "{a,b}" has 3. A brace
        // that is never closed never gets here and stays unmarked.
        const bool has_comma = open_sets.back().size() > 2;
        for (const std::size_t mark : open_sets.back()) marked[mark] = has_comma;
        open_sets.pop_back();
    }
    return marked;
}

std::string_view alternative_syntax(char mark) {
    return mark == '{' ? "(?:" : mark == ',' ? "|" : ")";
}

}  // namespace

std::string glob_to_regex(std::string_view pattern, Braces braces) {
    const auto is_alternative_mark = find_alternatives(pattern);
    std::string regex = "(?s)^";
    for (std::string_view rest = pattern; !rest.empty();) {
        const auto wildcard = std::ranges::find_if(
            wildcards, [&](const Translation& each) { return rest.starts_with(each.glob); });
        // A whole character, not a byte, so that escaping does not split one of several bytes.
        std::string_view taken = first_chars(rest, 1);
        if (wildcard != std::end(wildcards)) {
            taken = wildcard->glob;
            regex += wildcard->regex;
        } else if (braces == Braces::Alternatives && is_alternative_mark[pattern.size() - rest.size()]) {
            regex += alternative_syntax(rest.front());
        } else {
            regex += Regex::escape(taken);
        }
        rest.remove_prefix(taken.size());
    }
    return regex + '$';
}

GlobPattern::GlobPattern(std::string_view pattern)
    : text_(pattern), regex_(Regex::compile(glob_to_regex(pattern, Braces::Alternatives))) {}

}  // namespace orva
