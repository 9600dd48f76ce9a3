#pragma once

#include <string>
#include <string_view>

namespace orva {

/// A page as one line of text, without scripts, styles and tags, and with the commonest entities decoded.
[[nodiscard]] std::string html_to_text(std::string_view html);

}  // namespace orva
