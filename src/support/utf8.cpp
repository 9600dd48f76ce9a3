/*
 * Checks, decodes and encodes UTF-8, and sorts code points into classes. decode_char holds the
 * rules for a valid sequence and for how many bytes an invalid one takes; valid_utf8_size,
 * decode_lossy and incomplete_tail_size build on it and so agree with each other. skip_ascii gets
 * long ASCII runs out of the way first. The class tests compare ranges of utf8proc categories, so
 * they depend on the order of that enumeration.
 */
#include "support/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <utf8proc.h>

namespace orva {
namespace {

bool is_continuation(char byte) {
    return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

/// The size of the character that `lead` begins; 0 when it begins none.
std::size_t announced_size(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only begin overlong forms of
    // ASCII.
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return lead < 0xF5 ? 4 : 0;
}

/// Rules out overlong forms, surrogates and values beyond U+10FFFF.
bool may_follow(std::uint8_t lead, std::uint8_t second) {
    // Only these four leads narrow the range of the second byte. For example, ED A0 would begin
    // the surrogate U+D800.
    switch (lead) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second < 0xA0;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second < 0x90;
    default: return true;
    }
}

/// Where the run of ASCII that begins at `offset` ends.
std::size_t skip_ascii(std::string_view bytes, std::size_t offset) {
    using Block = std::uint8_t __attribute__((vector_size(32)));
    for (; offset + sizeof(Block) <= bytes.size(); offset += sizeof(Block)) {
        Block block;
        // The copy allows a block to start at any address, aligned or not.
        std::memcpy(&block, bytes.data() + offset, sizeof block);
        // This tells only that some byte of the block is not ASCII; the loop below finds which,
        // and also covers a tail shorter than a block.
        if (__builtin_reduce_or(block >= 0x80)) break;
    }
    while (offset < bytes.size() && static_cast<std::uint8_t>(bytes[offset]) < 0x80) ++offset;
    return offset;
}

utf8proc_category_t category_of(char32_t code_point) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(code_point));
}

}  // namespace

DecodedChar decode_char(std::string_view bytes) {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    const std::size_t size = announced_size(lead);
    if (size == 1) return {lead, 1, true};
    if (size == 0) return {replacement_character, 1, false};

    // The shift leaves just the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t code_point = lead & (0x7FU >> size);
    for (std::size_t i = 1; i < size; ++i) {
        // A missing byte reads as NUL, which continues nothing, so a sequence cut off by the end
        // is reported as invalid.
        const auto next = static_cast<std::uint8_t>(i < bytes.size() ? bytes[i] : '\0');
        if (!is_continuation(static_cast<char>(next)) || (i == 1 && !may_follow(lead, next))) {
            // Only the bytes accepted so far are taken. In E2 41 the size is 1, so the "A" is
            // decoded next and not swallowed.
            return {replacement_character, i, false};
        }
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
        code_point = code_point << 6 | (next & 0x3FU);
    }
    return {code_point, size, true};
}

void append_utf8(std::string& text, char32_t code_point) {
    auto value = static_cast<utf8proc_int32_t>(code_point);
    // Surrogates and values beyond U+10FFFF have no valid encoding, so U+FFFD is written for them.
    if (!utf8proc_codepoint_valid(value)) value = replacement_character;
    utf8proc_uint8_t bytes[4];
    text.append(bytes, bytes + utf8proc_encode_char(value, bytes));
}

bool is_ascii(std::string_view bytes) {
    return skip_ascii(bytes, 0) == bytes.size();
}

std::size_t valid_utf8_size(std::string_view bytes) {
    std::size_t size = skip_ascii(bytes, 0);
    while (size < bytes.size()) {
        const DecodedChar next = decode_char(bytes.substr(size));
        if (!next.valid) break;
        size = skip_ascii(bytes, size + next.size);
    }
    return size;
}

bool is_valid_utf8(std::string_view bytes) {
    return valid_utf8_size(bytes) == bytes.size();
}

std::string decode_lossy(std::string_view bytes) {
    std::string text;
    // Each round copies a valid stretch and puts one U+FFFD for one invalid sequence, which takes
    // at least one byte, so the loop ends. "a" followed by E2 82 gives "a" and a single U+FFFD.
    while (true) {
        const std::size_t size = valid_utf8_size(bytes);
        text += bytes.substr(0, size);
        bytes.remove_prefix(size);
        if (bytes.empty()) return text;
        append_utf8(text, replacement_character);
        bytes.remove_prefix(decode_char(bytes).size);
    }
}

std::string_view without_byte_order_mark(std::string_view bytes) {
    if (bytes.starts_with(utf8_byte_order_mark)) bytes.remove_prefix(utf8_byte_order_mark.size());
    return bytes;
}

std::size_t incomplete_tail_size(std::string_view bytes) {
    // Three bytes are enough, as a character has at most four and one with all four is complete.
    for (std::size_t size = 1; size <= std::min<std::size_t>(3, bytes.size()); ++size) {
        const std::string_view tail = bytes.substr(bytes.size() - size);
        if (is_continuation(tail[0])) continue;
        const bool cut_short = announced_size(static_cast<std::uint8_t>(tail[0])) > size;
        // The tail E2 82 announces three bytes and decodes as far as it goes, so the result is 2.
        // ED A0 also announces three, but decoding stops after one byte, and no further bytes
        // could mend it: the result is 0.
        return cut_short && decode_char(tail).size == size ? size : 0;
    }
    return 0;
}

bool is_char_boundary(std::string_view text, std::size_t offset) {
    if (offset == 0 || offset == text.size()) return true;
    return offset < text.size() && !is_continuation(text[offset]);
}

std::size_t count_chars(std::string_view text) {
    // Each valid character has exactly one byte that is not a continuation.
    return text.size() - static_cast<std::size_t>(std::ranges::count_if(text, is_continuation));
}

bool is_whitespace(char32_t code_point) {
    // Tab to carriage return and U+0085 are control characters, which the separator categories
    // below do not include.
    if (code_point <= 0x85)
        return code_point == ' ' || code_point == 0x85 || (code_point >= '\t' && code_point <= '\r');
    const auto category = category_of(code_point);
    return category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_ZP;
}

bool is_alphabetic(char32_t code_point) {
    const auto category = category_of(code_point);
    // Letter numbers, such as the Roman numeral Ⅷ, count as alphabetic too.
    return (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO) ||
           category == UTF8PROC_CATEGORY_NL;
}

bool is_alphanumeric(char32_t code_point) {
    const auto category = category_of(code_point);
    return is_alphabetic(code_point) || category == UTF8PROC_CATEGORY_ND || category == UTF8PROC_CATEGORY_NO;
}

bool is_word_char(char32_t code_point) {
    const auto category = category_of(code_point);
    // The zero-width joiners are format characters, so no category range below takes them in.
    const bool is_joiner = code_point == 0x200C || code_point == 0x200D;
    // The categories from LU to NL are the letters, the marks, the digits and the letter numbers.
    return (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_NL) ||
           category == UTF8PROC_CATEGORY_PC || is_joiner;
}

}  // namespace orva
