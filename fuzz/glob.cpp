/*
 * Runs the matcher for crashes alone, then checks that, with braces literal, a pattern without "*"
 * or "?" matches only itself: "a{b,c}" must not match "ab".
 */
#include "fuzz/target.h"
#include "tools/glob_pattern.h"

namespace orva {

void fuzz(std::string_view bytes) {
    const auto [pattern, path] = two_texts(bytes);
    std::ignore = GlobPattern(pattern).matches(path);
    if (const auto literal = Regex::compile(glob_to_regex(pattern, Braces::Literal))) {
        require(!literal->is_match(path) || path == pattern ||
                pattern.find_first_of("*?") != std::string::npos);
    }
}

}  // namespace orva
