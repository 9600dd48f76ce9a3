#pragma once

// The version numbers of this build: the product's, which users see, and the API's, which other bodies and
// front ends are told.

#include <string_view>

namespace orva {

inline constexpr std::string_view product_version = "0.1.0";

/// What the daemon announces to other bodies and in its API document.
inline constexpr std::string_view api_version = "0.1.4";

}  // namespace orva
