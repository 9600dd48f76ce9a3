#include "learning/skill.h"

#include "learning/front_matter.h"
#include "platform/files.h"
#include "support/text.h"

namespace orva {

std::string one_line_name(std::string_view name) {
    std::string line(name);
    for (const std::string_view line_break : {"\r\n", "\r", "\n", "\v", "\f", "\u0085", "\u2028", "\u2029"})
        line = replace_all(line, line_break, " ");
    return line;
}

std::optional<std::string> skill_name_of(const FrontMatter& front_matter) {
    const auto name = front_matter.value("name");
    return name ? std::optional(one_line_name(*name)) : std::nullopt;
}

std::optional<Skill> parse_skill(std::string_view markdown) {
    // A file that no "---" row opens with a line feed is no skill, as one saved with "\r\n" alone.
    if (!contains(markdown, "---\n")) return std::nullopt;
    const FrontMatter front_matter = read_skill_keys(markdown);
    const auto name = skill_name_of(front_matter);
    const auto description = front_matter.value("description");
    const auto pattern = front_matter.value("pattern");
    const auto source = front_matter.value("source");
    if (!name || !description || !pattern || !source) return std::nullopt;

    return Skill{
        .name = *name,
        .description = *description,
        .pattern = *pattern,
        .source = *source,
        .created = parse_integer<std::uint64_t>(front_matter.value("created").value_or("")).value_or(0),
        .confidence = static_cast<float>(parse_confidence(front_matter.value("confidence").value_or("")))};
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
