/*
 * Turns bytes into hexadecimal, Base64, percent-encoded and form text and back, with no state
 * between calls. Hex and percent decoding share one routine for a pair of digits: where it fails,
 * the first gives up and the second copies the byte through. The form functions wrap the percent
 * ones and depend on when "+" is swapped.
 */
#include "support/encoding.h"

#include <sodium.h>

#include "support/text.h"

namespace orva {
namespace {

constexpr int base64_variant = sodium_base64_VARIANT_ORIGINAL;

std::optional<char> decode_hex_pair(std::string_view digits) {
    // The size check also catches the short piece that `substr` gives at the end of a text. "+F"
    // has two characters but only one digit.
    if (digits.size() != 2 || digits.starts_with('+')) return std::nullopt;
    return parse_integer<std::uint8_t>(digits, 16);
}

bool is_unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || contains("-._~", c);
}

}  // namespace

std::string hex_encode(ByteView bytes) {
    std::string text(2 * bytes.size(), '\0');
    sodium_bin2hex(text.data(), text.size() + 1, bytes.data(), bytes.size());
    return text;
}

std::optional<std::string> hex_decode(std::string_view text) {
    std::string bytes;
    for (; !text.empty(); text.remove_prefix(2)) {
        // An odd last digit arrives alone and fails, so `remove_prefix(2)` is not reached with one
        // character left.
        const auto byte = decode_hex_pair(text.substr(0, 2));
        if (!byte) return std::nullopt;
        bytes += *byte;
    }
    return bytes;
}

std::string base64_encode(ByteView bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), base64_variant) - 1, '\0');
    sodium_bin2base64(text.data(), text.size() + 1, bytes.data(), bytes.size(), base64_variant);
    return text;
}

Result<std::string> base64_decode(std::string_view text) {
    if (text.empty()) return std::string();
    // Four characters give at most three bytes: "QQ==" gets room for 3, and `size` comes back as
    // 1.
    std::string bytes(text.size() / 4 * 3, '\0');
    std::size_t size = 0;
    // libsodium 1.0.18 takes bytes above 0x7F for "/".
    if (!is_ascii(text) ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &size, nullptr, base64_variant) != 0) {
        return fail("invalid base64");
    }
    bytes.resize(size);
    return bytes;
}

std::string percent_encode(std::string_view text, std::string_view keep) {
    std::string encoded;
    for (const char c : text) {
        if (is_unreserved(c) || contains(keep, c)) {
            encoded += c;
        } else {
            encoded += fmt::format("%{:02X}", static_cast<std::uint8_t>(c));
        }
    }
    return encoded;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    while (!text.empty()) {
        const auto escaped = text[0] == '%' ? decode_hex_pair(text.substr(1, 2)) : std::nullopt;
        bytes += escaped.value_or(text[0]);
        text.remove_prefix(escaped ? 3 : 1);
    }
    return bytes;
}

std::string form_encode(std::string_view text) {
    // A "+" in the text is already "%2B" when the kept spaces are swapped: "a +" becomes "a+%2B".
    return replace_all(percent_encode(text, " "), " ", "+");
}

std::string form_decode(std::string_view text) {
    // Swapping comes first, or a "+" decoded from "%2B" would end as a space.
    return percent_decode(replace_all(text, "+", " "));
}

}  // namespace orva
