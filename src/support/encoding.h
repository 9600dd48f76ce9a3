#pragma once

// Bytes as text and back. What is decoded are bytes, which need not be UTF-8.

#include <optional>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/result.h"

namespace orva {

/// Lower-case, two digits a byte.
std::string hex_encode(ByteView bytes);

/// Takes digits of either case, and nothing else.
std::optional<std::string> hex_decode(std::string_view text);

/// The standard alphabet, with padding.
std::string base64_encode(ByteView bytes);

/// Strict: the padding must be there and be canonical, and white space is refused.
Result<std::string> base64_decode(std::string_view text);

/// Escapes every byte but ASCII letters, digits, "-._~" and those in `keep`.
std::string percent_encode(std::string_view text, std::string_view keep = {});

/// A "%" that two hexadecimal digits do not follow stays as it is, and so does "+".
std::string percent_decode(std::string_view text);

/// A name or value of a query or form, where "+" stands for a space.
std::string form_encode(std::string_view text);
std::string form_decode(std::string_view text);

}  // namespace orva
