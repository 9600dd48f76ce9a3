/*
 * Changes the case of UTF-8 text and compares text without regard to ASCII case. Pure ASCII is
 * mapped byte by byte; other text goes through map_chars, which decodes one character at a time
 * and hands it, with the text around it, to append_lower or append_upper. Invalid bytes are copied
 * unchanged. The result can differ in length from the input, so offsets into one do not hold for
 * the other.
 */
#include <algorithm>

#include <utf8proc.h>

#include "support/text.h"

namespace orva {
namespace {

char ascii_lower(char c) {
    // Bytes of multi-byte characters lie outside this range, so UTF-8 text stays intact.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string map_bytes(std::string_view text, char (*map)(char)) {
    std::string mapped(text);
    std::ranges::transform(mapped, mapped.begin(), map);
    return mapped;
}

/// `append(mapped, code_point, before, after)` gets each character with the text on its two sides.
std::string map_chars(std::string_view text, auto append) {
    std::string mapped;
    mapped.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedChar next = decode_char(text.substr(offset));
        if (next.valid) {
            append(mapped, next.code_point, text.substr(0, offset), text.substr(offset + next.size));
        } else {
            mapped += text.substr(offset, next.size);
        }
        // The size is at least 1 even for invalid bytes, so the loop always ends.
        offset += next.size;
    }
    return mapped;
}

bool begins_with_letter(std::string_view text) {
    // Invalid bytes decode to U+FFFD, a symbol, and so count as no letter.
    return !text.empty() && is_alphabetic(decode_char(text).code_point);
}

void append_lower(std::string& mapped, char32_t code_point, std::string_view before, std::string_view after) {
    // The lower case is two code points, which a one-to-one mapping cannot give.
    if (code_point == U'İ') {
        mapped += "i\u0307";
    } else if (code_point == U'Σ' && begins_with_letter(last_chars(before, 1)) &&
               !begins_with_letter(after)) {
        // A sigma that ends a word takes this form: in "ΟΣ" a letter stands before it and none
        // after. Standing alone, or before a letter, it gets the ordinary mapping below.
        mapped += "ς";
    } else {
        append_utf8(mapped,
                    static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(code_point))));
    }
}

void append_upper(std::string& mapped, char32_t code_point, std::string_view, std::string_view) {
    // One character becomes two: "straße" gives "STRASSE".
    if (code_point == U'ß') {
        mapped += "SS";
    } else {
        append_utf8(mapped,
                    static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(code_point))));
    }
}

}  // namespace

std::string to_lower(std::string_view text) {
    return is_ascii(text) ? to_ascii_lower(text) : map_chars(text, append_lower);
}

std::string to_upper(std::string_view text) {
    return is_ascii(text) ? to_ascii_upper(text) : map_chars(text, append_upper);
}

std::string to_ascii_lower(std::string_view text) {
    return map_bytes(text, ascii_lower);
}

std::string to_ascii_upper(std::string_view text) {
    return map_bytes(text, ascii_upper);
}

bool equals_ignoring_ascii_case(std::string_view left, std::string_view right) {
    // Characters beyond ASCII must match exactly, so "É" and "é" differ.
    return std::ranges::equal(left, right, {}, ascii_lower, ascii_lower);
}

}  // namespace orva
