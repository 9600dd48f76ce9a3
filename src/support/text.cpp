/*
 * Trims, cuts, splits and parses text, mostly by narrowing views instead of copying. Functions
 * that count characters or limit bytes move to character boundaries, while those that look for
 * white space decode one character at a time. Splitting at separators and lines rests on
 * `split_once`, and `replace_all` is a split followed by a join. Loops that search repeatedly must
 * move forward on each round, which is why empty search texts are handled apart.
 */
#include "support/text.h"

#include <algorithm>
#include <cmath>

namespace orva {
namespace {

constexpr std::size_t nowhere = std::string_view::npos;

/// Where the character that holds the byte at `offset` begins.
std::size_t char_start(std::string_view text, std::size_t offset) {
    while (!is_char_boundary(text, offset)) --offset;
    // The loop has no bound of its own: it relies on offset 0 being a boundary, as
    // `next_char_start` relies on the end of the text being one.
    return offset;
}

/// Where the first character that begins at or after `offset` begins.
std::size_t next_char_start(std::string_view text, std::size_t offset) {
    while (!is_char_boundary(text, offset)) ++offset;
    return offset;
}

}  // namespace

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

std::string_view trim_start(std::string_view text) {
    while (!text.empty()) {
        const DecodedChar first = decode_char(text);
        if (!is_whitespace(first.code_point)) break;
        text.remove_prefix(first.size);
    }
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        const std::string_view tail = last_chars(text, 1);
        const DecodedChar last = decode_char(tail);
        // Malformed bytes can make the tail longer than the character decoded from its front.
        // Removing that character's size would then cut off other bytes, so trimming stops.
        if (last.size != tail.size() || !is_whitespace(last.code_point)) break;
        text.remove_suffix(last.size);
    }
    return text;
}

// Compares single bytes, so a character of several bytes in `characters` would be matched in
// parts.
std::string_view trim(std::string_view text, std::string_view characters) {
    return trim_end(trim_start(text, characters), characters);
}

std::string_view trim_start(std::string_view text, std::string_view characters) {
    // When everything is trimmed the search yields `npos`, which `substr` would refuse as a start;
    // the minimum turns it into the end.
    return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

std::string_view trim_end(std::string_view text, std::string_view characters) {
    // If nothing remains, `npos + 1` wraps to 0 and the result is empty.
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

bool is_blank(std::string_view text) {
    return trim_start(text).empty();
}

// A text equal to the prefix gives an empty view, which is distinct from no value.
std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return std::nullopt;
    return text.substr(prefix.size());
}

std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix) {
    if (!text.ends_with(suffix)) return std::nullopt;
    return text.substr(0, text.size() - suffix.size());
}

std::string_view first_bytes(std::string_view text, std::size_t limit) {
    // Backs up to a boundary: "aé" has three bytes, and a limit of 2 gives "a".
    return text.substr(0, char_start(text, std::min(limit, text.size())));
}

std::string_view last_bytes(std::string_view text, std::size_t limit) {
    // Moves forward instead, so a limit of 1 on "aé" gives "". The minimum keeps the subtraction
    // from wrapping.
    return text.substr(next_char_start(text, text.size() - std::min(limit, text.size())));
}

std::string_view first_chars(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    // Stops at the end of the text, so a limit beyond its length gives all of it.
    for (; limit > 0 && end < text.size(); --limit) end = next_char_start(text, end + 1);
    return text.substr(0, end);
}

std::string_view last_chars(std::string_view text, std::size_t limit) {
    std::size_t start = text.size();
    for (; limit > 0 && start > 0; --limit) start = char_start(text, start - 1);
    return text.substr(start);
}

std::string_view take_line(std::string_view& text) {
    const auto pieces = split_once(text, "\n");
    // A last line without "\n" is returned as it is, even with a "\r" at its end. The emptied
    // `text` still points to the end of the original.
    if (!pieces) return std::exchange(text, text.substr(text.size()));
    text = pieces->second;
    return strip_suffix(pieces->first, "\r").value_or(pieces->first);
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    while (!text.empty()) found.push_back(take_line(text));
    return found;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    return split(text, std::string_view(&separator, 1));
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    // An empty separator would be found at offset 0 again and again without shortening the text.
    if (separator.empty()) return {text};
    std::vector<std::string_view> pieces;
    while (const auto halves = split_once(text, separator)) {
        pieces.push_back(halves->first);
        text = halves->second;
    }
    // What follows the last separator counts even when empty: "a,b," gives "a", "b" and "".
    pieces.push_back(text);
    return pieces;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    // Trimming before each test means white space at the end adds no empty word.
    for (text = trim_start(text); !text.empty(); text = trim_start(text)) {
        std::size_t size = 0;
        while (size < text.size()) {
            const DecodedChar next = decode_char(text.substr(size));
            if (is_whitespace(next.code_point)) break;
            size += next.size;
        }
        words.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return words;
}

std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                        std::string_view separator) {
    const std::size_t offset = text.find(separator);
    if (offset == nowhere) return std::nullopt;
    return std::pair(text.substr(0, offset), text.substr(offset + separator.size()));
}

// Each part of the text is searched once, before `to` is put in, so `to` may contain `from`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    return join(split(text, from), to);
}

std::size_t count_occurrences(std::string_view text, std::string_view part) {
    if (part.empty()) return 0;
    std::size_t count = 0;
    // Steps over the whole occurrence, so "aa" occurs once in "aaa".
    for (auto at = text.find(part); at != nowhere; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::optional<double> parse_float(std::string_view text) {
    const auto value = parse_any_float(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::optional<double> parse_any_float(std::string_view text) {
    // `std::from_chars` accepts no plus sign. In "+-1" the plus stays, so that the text is
    // refused.
    text = detail::without_plus_sign(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking the end refuses trailing characters, as in "1.5x"; the error covers empty text and
    // numbers out of range.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace orva
