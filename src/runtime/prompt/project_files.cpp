#include "runtime/prompt/project_files.h"

#include <functional>

#include "core/folders.h"
#include "core/project_memory.h"
#include "learning/front_matter.h"
#include "learning/skill.h"
#include "platform/environment.h"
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

/// A relative workspace lies in the daemon's folder, whose parents the search for the memory must see too.
std::optional<Path> project_root(const Path& workspace) {
    if (workspace.is_absolute()) return workspace;
    const auto here = current_folder();
    if (!here) return std::nullopt;
    Path root = (*here / workspace).lexically_normal();
    return root.has_filename() ? root : root.parent_path();
}

/// The file that the agent and the review write to, so that what they note reaches the next prompt.
std::string project_memory_section(const Path& workspace) {
    const auto root = project_root(workspace);
    const auto file = root ? find_project_memory_file(*root) : std::nullopt;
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

/// What a skill is for: its description, read as every reader of skills reads it, or else the first line of
/// a note without a front matter.
std::string skill_summary(std::string_view text) {
    if (const auto description = read_skill_keys(text).value("description"))
        return one_short_line(*description);
    const auto rows = lines(text);
    return rows.empty() || is_front_matter_fence(rows.front()) ? "" : one_short_line(rows.front());
}

std::string skills_section() {
    std::vector<std::string> skills;
    for (const Path& file : skill_files(skills_dir())) {
        if (skills.size() == max_skills) break;
        const auto bytes = read_file(file);
        if (!bytes) continue;
        skills.push_back(fmt::format("- **{}** — {}", one_line_name(to_utf8(file.stem())),
                                     skill_summary(skill_text(*bytes))));
    }
    return list_section("## ██ SKILLS APRENDIDOS", skills, std::identity());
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
