#include "learning/front_matter.h"

#include <algorithm>

#include "support/text.h"

namespace orva {

std::optional<std::string> front_matter_value(std::span<const std::string_view> rows, std::string_view key) {
    const std::string start = std::string(key) + ':';
    const auto row = std::ranges::find_if(rows, [&](auto each) { return each.starts_with(start); });
    const auto halves = row == rows.end() ? std::nullopt : split_once(*row, ": ");
    if (!halves) return std::nullopt;
    return std::string(trim(halves->second));
}

double parse_confidence(std::string_view text) {
    text = detail::without_plus_sign(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

}  // namespace orva
