#pragma once

#include <string>
#include <string_view>

namespace orva {

/// Turns the text of a JSON array of strings into "a,b,c". Any other text is only trimmed.
[[nodiscard]] std::string parse_list_arg(std::string_view text);

}  // namespace orva
