#include "runtime/prompt/project_files.h"

#include "core/folders.h"
#include "core/project_memory.h"
#include "learning/skill.h"
#include "platform/files.h"
#include "runtime/prompt/sections.h"
#include "support/text.h"
#include "support/utf8.h"

namespace orva {
namespace {

constexpr std::size_t max_rules_size = 8192;
constexpr std::size_t max_skills = 5;

std::optional<std::string> read_rules_file(const Path& path) {
    const auto bytes = read_file_start(path, max_rules_size + 1);
    if (!bytes || bytes->empty()) return std::nullopt;
    const bool truncated = bytes->size() > max_rules_size;
    return fmt::format("## Reglas del proyecto (AGENTS.md)\n{}{}",
                       decode_lossy(truncated ? first_bytes(*bytes, max_rules_size) : *bytes),
                       truncated ? "\n\n[AVISO: AGENTS.md truncado a 8KB — el archivo es más largo]" : "");
}

std::string project_memory_section(const Path& root) {
    const auto file = own_project_memory_in(root);
    // What is read is judged again once opened: a link or another user's file may have taken the name since.
    const std::string notes = file ? read_own_file(*file).value_or("") : "";
    if (is_blank(notes) || !is_valid_utf8(notes)) return "";
    return fmt::format("## ██ MEMORIA DEL PROYECTO\n{}", trim(notes));
}

/// The text's lines joined by blanks, and cut to a list's share of a skill's description, with a mark where
/// it was cut: one skill must not crowd out the rest of the prompt.
std::string one_short_line(std::string_view text) {
    std::vector<std::string_view> parts;
    for (const std::string_view row : lines(text)) {
        if (!is_blank(row)) parts.push_back(trim(row));
    }
    const std::string line = join(parts, " ");
    if (count_chars(line) <= skill_summary_chars) return line;
    return fmt::format("{}…", trim_end(first_chars(line, skill_summary_chars)));
}

/// The skills that the `skill` tool loads, by the names that it takes, and what each is for.
std::string skills_section() {
    return list_section(
        "## ██ SKILLS APRENDIDOS", parse_skill_markdown(skills_dir(), max_skills), [](const Skill& skill) {
            return fmt::format("- **{}** — {}", skill.name, one_short_line(skill.description));
        });
}

}  // namespace

std::optional<std::string> find_project_rules(const std::optional<std::string>& workspace) {
    const auto in_workspace = [&](const char* name) {
        return workspace ? read_rules_file(to_path(*workspace) / name) : std::nullopt;
    };
    if (auto rules = in_workspace("AGENTS.md")) return rules;
    if (auto rules = read_rules_file(profile_orva_dir() / "AGENTS.md")) return rules;
    return in_workspace("CLAUDE.md");
}

std::string project_files_section(const std::string& workspace) {
    return join_sections({project_memory_section(to_path(workspace)),
                          find_project_rules(workspace).value_or(""), skills_section()});
}

}  // namespace orva
