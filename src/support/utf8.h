#pragma once

// From bytes to text and from text to characters. A character is a Unicode code point.

#include <string>
#include <string_view>

namespace orva {

inline constexpr char32_t replacement_character = U'\uFFFD';

struct DecodedChar {
    char32_t code_point;  ///< U+FFFD when the bytes are not valid.
    std::size_t size;     ///< The bytes that it takes; at least one.
    bool valid;
};

/// The first character of `bytes`, which must not be empty.
DecodedChar decode_char(std::string_view bytes);

void append_utf8(std::string& text, char32_t code_point);

/// The length of the longest beginning of `bytes` that is valid UTF-8.
std::size_t valid_utf8_size(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);
bool is_ascii(std::string_view bytes);

/// `bytes` with each invalid sequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

/// The mark that some editors, such as Notepad, put at the start of a UTF-8 file.
inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

/// `bytes` without the byte-order mark that they may begin with.
std::string_view without_byte_order_mark(std::string_view bytes [[clang::lifetimebound]]);

/// How many bytes at the end (0 to 3) begin a character that further bytes could complete.
std::size_t incomplete_tail_size(std::string_view bytes);

/// Whether `text` can be cut at `offset` without splitting a character.
bool is_char_boundary(std::string_view text, std::size_t offset);

std::size_t count_chars(std::string_view text);

/// Unicode properties of one character.
bool is_whitespace(char32_t code_point);
bool is_alphabetic(char32_t code_point);
bool is_alphanumeric(char32_t code_point);

/// A letter, a mark, a digit or a connector such as "_": what `\w` matches.
bool is_word_char(char32_t code_point);

}  // namespace orva
