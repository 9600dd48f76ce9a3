#pragma once

// Searching files line by line, and how the search tools report what they found. The searches block, and
// give up soon after `stop` is requested.

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/directory_walk.h"
#include "support/json.h"
#include "support/regex.h"

namespace orva {

struct FoundLine {
    std::string path;
    std::size_t number = 0;  ///< From 1.
    std::string text;        ///< Without the line end.
};

struct FileMatches {
    std::size_t count = 0;
    std::vector<FoundLine> first;
};

/// Counts the matching lines of one file, and keeps the first `keep` of them. A file that cannot be read or
/// is not UTF-8 has none. It is read in pieces, so its size does not matter.
FileMatches search_file(const WalkEntry& file, const Regex& regex, std::size_t keep,
                        const std::stop_token& stop);

/// The expression to search a file with; null to leave the file unread.
using RegexForFile = std::function<const Regex*(const WalkEntry& file)>;

/// The first `limit` matching lines of the files of `walk_files`, in the order found.
std::vector<FoundLine> search_files(const Path& root, const WalkRules& rules, const RegexForFile& regex_for,
                                    std::size_t limit, const std::stop_token& stop);

/// One "path:number:text" for each, joined by "\n".
std::string format_lines(const std::vector<FoundLine>& found);

/// One "path:number: text" for each, the text trimmed, joined by `separator`.
std::string format_trimmed_lines(const std::vector<FoundLine>& found, std::string_view separator);

/// How many results the argument `key` asks for: 50 unless it is a whole number, and at most 200.
std::size_t result_limit_arg(const Json& arguments, std::string_view key);

}  // namespace orva
