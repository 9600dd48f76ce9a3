#include "learning/skill.h"

#include "learning/front_matter.h"
#include "platform/files.h"
#include "support/text.h"

namespace orva {

std::optional<Skill> parse_skill(std::string_view markdown) {
    const auto halves = split_once(markdown, "---\n");
    if (!halves) return std::nullopt;
    const auto region = lines(halves->second);

    const auto name = front_matter_value(region, "name");
    const auto description = front_matter_value(region, "description");
    const auto pattern = front_matter_value(region, "pattern");
    const auto source = front_matter_value(region, "source");
    if (!name || !description || !pattern || !source) return std::nullopt;

    const std::string created = front_matter_value(region, "created").value_or("");
    const std::string confidence = front_matter_value(region, "confidence").value_or("");
    return Skill{.name = *name,
                 .description = *description,
                 .pattern = *pattern,
                 .source = *source,
                 .created = parse_integer<std::uint64_t>(created).value_or(0),
                 .confidence = static_cast<float>(parse_confidence(confidence))};
}

std::vector<Skill> parse_skill_markdown(const Path& folder) {
    std::vector<Skill> skills;
    for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>())) {
        const Path file = folder / entry.name;
        if (file.extension() != ".md" || !is_file(file)) continue;
        const auto bytes = read_file(file);
        if (!bytes) continue;
        if (auto skill = parse_skill(decode_lossy(*bytes))) skills.push_back(*std::move(skill));
    }
    return skills;
}

}  // namespace orva
