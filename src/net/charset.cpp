/*
 * Decodes the bytes of a response into UTF-8 text. The charset comes from the Content-Type header
 * or, for a page whose header names none, from its `<meta>` elements, and a byte-order mark in the
 * bytes overrides both. UTF-16 and Windows-1252 are converted here, and everything else goes
 * through the lossy decoding.
 */
#include "net/charset.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "support/text.h"

namespace orva {
namespace {

/// As in browsers, Latin-1 and ASCII mean this superset of theirs.
constexpr auto windows_1252_labels = std::to_array<std::string_view>(
    {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "us-ascii", "ascii"});

/// The bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr std::u16string_view windows_1252_extras =
    u"€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ";
static_assert(windows_1252_extras.size() == 32);

// Yields the name in lower case without quotes, or nothing: `text/html; Charset="UTF-8"` gives
// `utf-8`. It returns a copy because the label points into the local `lower`.
std::string charset_of(std::string_view content_type) {
    const std::string lower = to_ascii_lower(content_type);
    for (const auto parameter : split(lower, ';')) {
        if (const auto label = strip_prefix(trim(parameter), "charset="))
            return std::string(trim(*label, "\" "));
    }
    return {};
}

std::string decode_windows_1252(std::string_view bytes) {
    std::string text;
    for (const char character : bytes) {
        // `char` may be signed, and without the cast 0x80 and above could turn into huge code
        // points. Byte 0x93 then picks entry 0x13 of the table, the opening quotation mark “.
        const char32_t byte = static_cast<unsigned char>(character);
        append_utf8(text, byte >= 0x80 && byte <= 0x9F ? windows_1252_extras[byte - 0x80] : byte);
    }
    return text;
}

// Needs at least two bytes. 41 00 reads as 0x0041 in little-endian order and as 0x4100 in
// big-endian order.
char32_t first_unit(std::string_view bytes, std::endian order) {
    const char32_t first = static_cast<unsigned char>(bytes[0]);
    const char32_t second = static_cast<unsigned char>(bytes[1]);
    return order == std::endian::big ? first << 8 | second : second << 8 | first;
}

bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string decode_utf16(std::string_view bytes, std::endian order) {
    std::string text;
    while (bytes.size() >= 2) {
        const char32_t unit = first_unit(bytes, order);
        bytes.remove_prefix(2);
        // At the end of the input 0 stands for the next unit; it is no low surrogate, so a high
        // one there counts as unpaired.
        const char32_t next = bytes.size() >= 2 ? first_unit(bytes, order) : 0;
        if (is_high_surrogate(unit) && is_low_surrogate(next)) {
            // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            bytes.remove_prefix(2);
        } else {
            // An unpaired surrogate is replaced alone; the unit after it is still read in its own
            // right.
            append_utf8(text,
                        is_high_surrogate(unit) || is_low_surrogate(unit) ? replacement_character : unit);
        }
    }
    // An odd byte left at the end is half a unit.
    if (!bytes.empty()) append_utf8(text, replacement_character);
    return text;
}

/// The charset that the first `<meta>` element naming one declares, in lower case; empty if none does.
/// Both `<meta charset="...">` and the `content` of an http-equiv element read "charset=" before the name.
std::string declared_charset(std::string_view page) {
    const std::string lower = to_ascii_lower(page);
    const std::string_view text = lower;
    for (std::size_t start = text.find("<meta"); start != std::string_view::npos;
         start = text.find("<meta", start + 1)) {
        // Without a closing `>` the element runs to the end of the page, as `substr` cuts the
        // excess length.
        const std::string_view element = text.substr(start, text.find('>', start) - start);
        const std::size_t name = element.find("charset");
        if (name == std::string_view::npos) continue;
        std::string_view value = trim_start(element.substr(name + 7));
        if (!value.starts_with('=')) continue;
        // The opening quote is there in `charset="utf-8"` but not in `content="text/html;
        // charset=utf-8"`, where the value begins right after the equals sign. The closing quote
        // ends both.
        value = trim_start(trim_start(value.substr(1)), "\"'");
        return std::string(value.substr(0, value.find_first_of("\"'; /\t\r\n")));
    }
    return {};
}

std::string decode_as(std::string_view bytes, std::string_view charset) {
    // The marks are tested before the charset, so a wrong label does no harm to marked text, and
    // the mark itself is left out of the result.
    if (bytes.starts_with(utf8_byte_order_mark)) return decode_lossy(without_byte_order_mark(bytes));
    if (const auto rest = strip_prefix(bytes, "\xFF\xFE")) return decode_utf16(*rest, std::endian::little);
    if (const auto rest = strip_prefix(bytes, "\xFE\xFF")) return decode_utf16(*rest, std::endian::big);

    // Comparisons are exact, so `charset` must already be in lower case. Plain `utf-16` without a
    // mark is taken as little-endian.
    if (charset == "utf-16" || charset == "utf-16le") return decode_utf16(bytes, std::endian::little);
    if (charset == "utf-16be") return decode_utf16(bytes, std::endian::big);
    if (std::ranges::count(windows_1252_labels, charset) != 0) return decode_windows_1252(bytes);
    return decode_lossy(bytes);
}

}  // namespace

std::string decode_body(std::string_view bytes, std::string_view content_type) {
    return decode_as(bytes, charset_of(content_type));
}

std::string decode_page(std::string_view bytes, std::string_view content_type) {
    std::string charset = charset_of(content_type);
    if (charset.empty()) {
        charset = declared_charset(bytes);
        // Markup that could be read byte by byte is not in UTF-16, whatever it says.
        if (charset.starts_with("utf-16")) charset.clear();
    }
    return decode_as(bytes, charset);
}

}  // namespace orva
