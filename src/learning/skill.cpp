#include "learning/skill.h"

#include <algorithm>

#include "platform/files.h"
#include "support/text.h"

namespace orva {
namespace {

std::optional<std::string> value_of(const std::vector<std::string_view>& region, std::string_view key) {
    const auto line = std::ranges::find_if(region, [&](auto each) { return each.starts_with(key); });
    if (line == region.end()) return std::nullopt;
    const auto halves = split_once(*line, ": ");
    if (!halves) return std::nullopt;
    return std::string(trim(halves->second));
}

/// Unlike `parse_float`, also takes the words for infinity and not-a-number.
float parse_confidence(std::string_view text) {
    text = detail::without_plus_sign(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? static_cast<float>(value) : 0;
}

}  // namespace

std::optional<Skill> parse_skill(std::string_view markdown) {
    const auto halves = split_once(markdown, "---\n");
    if (!halves) return std::nullopt;
    const auto region = lines(halves->second);

    const auto name = value_of(region, "name:");
    const auto description = value_of(region, "description:");
    const auto pattern = value_of(region, "pattern:");
    const auto source = value_of(region, "source:");
    if (!name || !description || !pattern || !source) return std::nullopt;

    const auto created = parse_integer<std::uint64_t>(value_of(region, "created:").value_or("")).value_or(0);
    return Skill{.id = fmt::format("sk_{}", created),
                 .name = *name,
                 .description = *description,
                 .pattern = *pattern,
                 .source = *source,
                 .created = created,
                 .confidence = parse_confidence(value_of(region, "confidence:").value_or(""))};
}

std::vector<Skill> parse_skill_markdown(const Path& folder) {
    std::vector<Skill> skills;
    for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>())) {
        const Path file = folder / entry.name;
        if (file.extension() != ".md" || !is_file(file)) continue;
        if (auto skill = parse_skill(read_text_file(file).value_or(""))) skills.push_back(*std::move(skill));
    }
    return skills;
}

}  // namespace orva
