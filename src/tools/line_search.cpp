/*
 * Searches files for matching lines without holding a whole file in memory, unless its lines are
 * very long. The walk picks an expression for each file, the file is read in pieces, and these are
 * regrouped into runs of whole lines for the matcher. The results carry path, line number and
 * text, which the format functions turn into output.
 */
#include "tools/line_search.h"

#include <algorithm>
#include <iterator>

#include "support/text.h"

namespace orva {
namespace {

constexpr std::size_t piece_size = std::size_t{1} << 20;

/// A file with a longer line is taken for binary.
constexpr std::size_t max_line_size = std::size_t{256} << 20;

/// Hands `visit` the file's text in runs of whole lines, each with the number of lines before it. False when
/// the end was not reached.
bool read_line_runs(const Path& path, const std::stop_token& stop,
                    const std::function<void(std::string_view run, std::size_t lines_before)>& visit) {
    const auto reader = FileReader::open(path);
    if (!reader) return false;

    std::string unfinished_line;
    std::size_t lines_before = 0;
    for (std::uint64_t offset = 0; !stop.stop_requested(); offset += piece_size) {
        auto piece = reader->read_at(offset, piece_size);
        // Checked before the next piece is added, so an unfinished line may exceed the limit by up
        // to one piece before the file is given up.
        if (!piece || unfinished_line.size() > max_line_size) return false;
        // A short piece marks the end. A file of exactly 1 MiB therefore takes a second read,
        // which gives an empty piece.
        const bool is_last = piece->size() < piece_size;
        if (!is_last && !contains(*piece, '\n')) {
            unfinished_line += *piece;
            continue;
        }

        const std::string text = std::exchange(unfinished_line, {}) + *std::move(piece);
        // Cuts after the last line break: "ab\ncd" yields the run "ab\n" and carries "cd" over.
        // The cut also keeps a character that straddles two pieces whole for the UTF-8 check.
        const auto run = std::string_view(text).substr(0, is_last ? text.size() : text.rfind('\n') + 1);
        if (!is_valid_utf8(run)) return false;
        visit(run, lines_before);
        if (is_last) return true;
        lines_before += static_cast<std::size_t>(std::ranges::count(run, '\n'));
        // Comes after `visit` and the count, as `run` is a view into `text`.
        unfinished_line = text.substr(run.size());
    }
    return false;
}

}  // namespace

FileMatches search_file(const WalkEntry& file, const Regex& regex, std::size_t keep,
                        const std::stop_token& stop) {
    FileMatches matches;
    const bool is_text =
        read_line_runs(file.path(), stop, [&](std::string_view run, std::size_t lines_before) {
            regex.for_each_matching_line(run, [&](std::size_t number, std::string_view line) {
                // The count goes on beyond `keep`, so it tells of all matches while only the first
                // are stored.
                if (matches.count++ < keep) {
                    matches.first.push_back({file.path_text(), lines_before + number, std::string(line)});
                }
                return true;
            });
        });
    // A file that proves to be binary, or whose reading stops early, loses even the matches
    // already found.
    return is_text ? std::move(matches) : FileMatches();
}

std::vector<FoundLine> search_files(const Path& root, const WalkRules& rules, const RegexForFile& regex_for,
                                    std::size_t limit, const std::stop_token& stop) {
    std::vector<FoundLine> found;
    // Needed because the walk below checks the limit only after it has handled a file.
    if (limit == 0) return found;
    walk_files(root, rules, stop, [&](const WalkEntry& file) {
        if (const Regex* regex = regex_for(file)) {
            // Each file may add only what is left: with a limit of 50 and 48 found, it keeps 2.
            // The walk stops once the limit is reached, so the difference never falls below 1
            // here.
            std::ranges::move(search_file(file, *regex, limit - found.size(), stop).first,
                              std::back_inserter(found));
        }
        return found.size() < limit ? WalkStep::Continue : WalkStep::Stop;
    });
    return found;
}

std::string format_lines(const std::vector<FoundLine>& found) {
    std::vector<std::string> texts;
    for (const auto& [path, number, text] : found)
        texts.push_back(fmt::format("{}:{}:{}", path, number, text));
    return join(texts, "\n");
}

std::string format_trimmed_lines(const std::vector<FoundLine>& found, std::string_view separator) {
    std::vector<std::string> texts;
    for (const auto& [path, number, text] : found) {
        texts.push_back(fmt::format("{}:{}: {}", path, number, trim(text)));
    }
    return join(texts, separator);
}

std::size_t result_limit_arg(const Json& arguments, std::string_view key) {
    // 50 when the argument is absent and 200 at most, so 500 becomes 200. The comparison is made
    // in 64 bits, before the value is narrowed to `std::size_t`.
    return std::min<std::uint64_t>(u64_member(arguments, key).value_or(50), 200);
}

}  // namespace orva
