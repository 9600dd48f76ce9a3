#include "learning/skill.h"

#include "fuzz/target.h"
#include "learning/front_matter.h"

namespace orva {
namespace {

/// No break that a reader or a terminal takes for the end of a line.
bool is_one_line(std::string_view text) {
    for (const std::string_view line_break : {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"}) {
        if (contains(text, line_break)) return false;
    }
    return true;
}

/// The values that a writer is given, one a key, between "\x1f" marks, read back as they were, ends trimmed.
void require_written_values_read_back(std::string_view text) {
    const std::vector<std::string_view> values = split(text, '\x1f');
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    for (std::size_t at = 0; at < values.size() && at < std::size(skill_keys); ++at)
        fields.emplace_back(skill_keys[at], values[at]);
    const FrontMatter read = read_front_matter(write_front_matter(fields) + "\n## Description\n");
    for (const auto& [key, value] : fields) require(read.value(key) == std::string(trim(value)));
}

}  // namespace

void fuzz(std::string_view bytes) {
    const std::string text = skill_text(bytes);
    if (const auto skill = parse_skill(text)) {
        require(is_valid_utf8(skill->name) && is_one_line(skill->name));
    }
    const FrontMatter keys = read_skill_keys(text);
    for (const std::string_view key : skill_keys) {
        if (const auto value = keys.value(key)) require(is_valid_utf8(*value));
    }
    require_written_values_read_back(text);
}

}  // namespace orva
