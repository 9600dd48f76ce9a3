#include "learning/front_matter.h"

#include <algorithm>

#include "support/text.h"

namespace orva {

bool is_front_matter_fence(std::string_view row) {
    return trim(row) == "---";
}

std::vector<std::string_view> front_matter_of(std::string_view document) {
    const auto rows = lines(document);
    const auto opening = std::ranges::find_if(rows, is_front_matter_fence);
    if (opening == rows.end()) return {};
    return {opening + 1, std::find_if(opening + 1, rows.end(), is_front_matter_fence)};
}

std::optional<std::string> front_matter_value(std::span<const std::string_view> rows, std::string_view key) {
    const std::string start = std::string(key) + ':';
    const auto row = std::ranges::find_if(rows, [&](auto each) { return each.starts_with(start); });
    const auto halves = row == rows.end() ? std::nullopt : split_once(*row, ": ");
    if (!halves) return std::nullopt;
    return std::string(trim(halves->second));
}

double parse_confidence(std::string_view text) {
    return parse_any_float(text).value_or(0);
}

}  // namespace orva
