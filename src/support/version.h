#pragma once

#include <string_view>

namespace orva {

inline constexpr std::string_view product_version = "0.1.0";

}  // namespace orva
