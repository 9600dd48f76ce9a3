/*
 * Reads skills back from markdown files. `parse_skill_markdown` goes from the folder's listing to
 * the bytes, through `skill_text` to clean text, and through `parse_skill` to a `Skill`. Keys come
 * from the front matter or, failing that, from rows below it, while tools come from the body
 * alone. A file that fails at one step is passed over without ending the rest.
 */
#include "learning/skill.h"

#include <algorithm>

#include "learning/front_matter.h"
#include "platform/files.h"
#include "support/text.h"

namespace orva {

std::string one_line_name(std::string_view name) {
    std::string line(name);
    // "\r\n" has to come first: "a\r\nb" becomes "a b", where replacing "\r" and "\n" one by one
    // would leave two blanks.
    for (const std::string_view line_break : {"\r\n", "\r", "\n", "\v", "\f", "\u0085", "\u2028", "\u2029"})
        line = replace_all(line, line_break, " ");
    return line;
}

std::optional<std::string> skill_name_of(const FrontMatter& front_matter) {
    const auto name = front_matter.value("name");
    return name ? std::optional(one_line_name(*name)) : std::nullopt;
}

std::string skill_text(std::string_view bytes) {
    return replace_all(decode_lossy(without_byte_order_mark(bytes)), "\r\n", "\n");
}

namespace {

/// What a body lists under its last "## Tools Used", up to the next heading: names separated by commas, as
/// the review writes them, or by lines, as items of a list or not.
std::vector<std::string> listed_tools(std::string_view body) {
    const auto rows = lines(body);
    // Searched from the end because a body may quote text with such a heading of its own, while
    // `save_learned_skill` writes its list last.
    const auto heading = std::find_if(rows.rbegin(), rows.rend(),
                                      [](std::string_view row) { return trim_end(row) == "## Tools Used"; });
    std::vector<std::string> tools;
    if (heading == rows.rend()) return tools;
    // `base()` of a reverse iterator points one past the row it found, which is the first row
    // below the heading.
    for (auto row = heading.base(); row != rows.end() && !row->starts_with('#'); ++row) {
        for (const std::string_view item : split(*row, ',')) {
            // Both forms end up alike: "- read, edit" gives "read" and "edit", and the empty item
            // in "read,,edit" is dropped.
            const std::string_view name = trim(trim_start(trim(item), "-*"));
            if (!name.empty()) tools.emplace_back(name);
        }
    }
    return tools;
}

}  // namespace

std::optional<Skill> parse_skill(std::string_view text) {
    if (!contains(text, "---\n")) return std::nullopt;
    const FrontMatter front_matter = read_skill_keys(text);
    const auto name = skill_name_of(front_matter);
    const auto description = front_matter.value("description");
    const auto pattern = front_matter.value("pattern");
    const auto source = front_matter.value("source");
    // Only a key that is missing or holds no text refuses the skill; one with an empty text
    // passes. A creation time or confidence that is missing or no number becomes 0 below instead.
    if (!name || !description || !pattern || !source) return std::nullopt;

    const std::string_view body = trim(text_below_front_matter(text), "\n");
    return Skill{
        .name = *name,
        .description = *description,
        .pattern = *pattern,
        .tools = listed_tools(body),
        .body = std::string(body),
        .source = *source,
        .created = parse_integer<std::uint64_t>(front_matter.value("created").value_or("")).value_or(0),
        .confidence = static_cast<float>(parse_confidence(front_matter.value("confidence").value_or("")))};
}

std::vector<Path> plain_files_in(const Path& folder) {
    // A folder that cannot be listed counts as empty. Sorting keeps the order of skills
    // independent of the order in which the system lists them.
    auto entries = list_folder(folder).value_or(std::vector<FolderEntry>());
    std::ranges::sort(entries, {}, &FolderEntry::name);
    std::vector<Path> files;
    for (const FolderEntry& entry : entries) {
        Path file = folder / entry.name;
        // A link's own kind does not tell what it leads to, so only links are looked up again; a
        // link to a folder is left out.
        if (entry.kind == FileKind::File || (entry.kind == FileKind::Link && is_file(file)))
            files.push_back(std::move(file));
    }
    return files;
}

std::vector<Path> skill_files(const Path& folder) {
    std::vector<Path> files = plain_files_in(folder);
    std::erase_if(files, [](const Path& file) { return file.extension() != ".md"; });
    return files;
}

std::vector<Skill> parse_skill_markdown(const Path& folder) {
    std::vector<Skill> skills;
    for (const Path& file : skill_files(folder)) {
        const auto bytes = read_file(file);
        if (!bytes) continue;
        if (auto skill = parse_skill(skill_text(*bytes))) skills.push_back(*std::move(skill));
    }
    return skills;
}

}  // namespace orva
