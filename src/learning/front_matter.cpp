#include "learning/front_matter.h"

#include <algorithm>

#include <yaml-cpp/yaml.h>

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

std::optional<std::string> FrontMatter::value(std::string_view key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : found->second;
}

Result<FrontMatter, std::string> parse_front_matter(std::string_view document) {
    const std::string yaml = join(front_matter_of(document), "\n");
    FrontMatter read;
    try {
        const YAML::Node root = YAML::Load(yaml);
        if (root.IsNull()) return read;
        if (!root.IsMap()) return fail(std::string("the front matter is no list of keys and values"));
        for (const auto& member : root) {
            if (!member.first.IsScalar()) continue;
            const YAML::Node& value = member.second;
            std::optional<std::string> text;
            if (value.IsScalar()) text = std::string(trim(value.Scalar()));
            if (value.IsNull()) text = "";
            read.values_.try_emplace(member.first.Scalar(), std::move(text));
        }
    } catch (const YAML::Exception& error) {
        return fail(std::string(error.what()));
    }
    return read;
}

FrontMatter read_front_matter(std::string_view document) {
    if (auto parsed = parse_front_matter(document)) return *std::move(parsed);
    FrontMatter read;
    const auto rows = front_matter_of(document);
    for (const std::string_view row : rows) {
        if (const auto halves = split_once(row, ":")) {
            read.values_.try_emplace(std::string(halves->first), front_matter_value(rows, halves->first));
        }
    }
    return read;
}

double parse_confidence(std::string_view text) {
    return parse_any_float(text).value_or(0);
}

}  // namespace orva
