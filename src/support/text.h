#pragma once

// Operations on UTF-8 text. Returned views point into the argument. Bytes that are not UTF-8 do no harm:
// they are passed through.

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/utf8.h"

namespace orva {

/// Without Unicode white space at the ends.
std::string_view trim(std::string_view text [[clang::lifetimebound]]);
std::string_view trim_start(std::string_view text [[clang::lifetimebound]]);
std::string_view trim_end(std::string_view text [[clang::lifetimebound]]);

/// Without any of the ASCII `characters` at the ends.
std::string_view trim(std::string_view text [[clang::lifetimebound]], std::string_view characters);
std::string_view trim_start(std::string_view text [[clang::lifetimebound]], std::string_view characters);
std::string_view trim_end(std::string_view text [[clang::lifetimebound]], std::string_view characters);

/// Empty, or white space only.
bool is_blank(std::string_view text);

/// The rest of `text`, if it begins or ends as given.
std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix);
std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix);

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
std::string to_ascii_lower(std::string_view text);
std::string to_ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view left, std::string_view right);

/// The longest beginning or end of at most `limit` bytes that splits no character.
std::string_view first_bytes(std::string_view text [[clang::lifetimebound]], std::size_t limit);
std::string_view last_bytes(std::string_view text [[clang::lifetimebound]], std::size_t limit);

/// The beginning or end of at most `limit` characters.
std::string_view first_chars(std::string_view text [[clang::lifetimebound]], std::size_t limit);
std::string_view last_chars(std::string_view text [[clang::lifetimebound]], std::size_t limit);

/// The lines without their "\n" or "\r\n". A final line break adds no empty line; "" has no lines.
std::vector<std::string_view> lines(std::string_view text [[clang::lifetimebound]]);

/// Removes the first of the `lines` from `text`, and returns it.
std::string_view take_line(std::string_view& text);

/// The pieces between the separators, empty ones included: always at least one.
std::vector<std::string_view> split(std::string_view text [[clang::lifetimebound]], char separator);
std::vector<std::string_view> split(std::string_view text [[clang::lifetimebound]],
                                    std::string_view separator);

/// The non-empty pieces between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view text [[clang::lifetimebound]]);

/// What stands before and after the first `separator`, if there is one.
std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                        std::string_view separator);

template <class Texts>
std::string join(Texts&& texts, std::string_view separator) {
    std::string joined;
    std::string_view pending;
    for (const auto& text : texts) {
        joined += std::exchange(pending, separator);
        joined += text;
    }
    return joined;
}

/// Replaces from left to right, never inside a replacement. An empty `from` replaces nothing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

/// How often `part` occurs without overlapping; 0 for an empty `part`.
std::size_t count_occurrences(std::string_view text, std::string_view part);

inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

inline bool contains(std::string_view text, char part) {
    return text.find(part) != std::string_view::npos;
}

namespace detail {

inline std::string_view without_plus_sign(std::string_view text) {
    return text.starts_with('+') && !text.starts_with("+-") ? text.substr(1) : text;
}

}  // namespace detail

/// The whole text as a number that fits `T`: an optional sign and digits, with no white space.
template <std::integral T>
std::optional<T> parse_integer(std::string_view text, int base = 10) {
    text = detail::without_plus_sign(text);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

/// The whole text as a finite decimal number, whatever the locale.
std::optional<double> parse_float(std::string_view text);

/// As `parse_float`, but also takes the words for infinity and not-a-number, such as "inf", "-infinity"
/// and "nan". A number too large for a double is still refused.
std::optional<double> parse_any_float(std::string_view text);

}  // namespace orva
