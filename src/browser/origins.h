#pragma once

// The web origins that count as the product's own front ends, for the browser viewer's WebSockets and the
// check for a local caller.

#include <algorithm>
#include <string_view>

namespace orva {

/// The origins of the product's own front ends.
inline constexpr std::string_view ALLOWED_WS_ORIGINS[] = {
    "orva://localhost",
    "http://orva.localhost",
    "http://localhost:5173",
    "http://127.0.0.1:5173",
    "https://appassets.androidplatform.net",
};

/// Compares byte for byte.
constexpr bool is_front_end_origin(std::string_view origin) {
    return std::ranges::find(ALLOWED_WS_ORIGINS, origin) != std::end(ALLOWED_WS_ORIGINS);
}

}  // namespace orva
