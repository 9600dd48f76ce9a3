/*
 * Keeps each skill as one markdown file in the skills folder, named after the skill. Names pass
 * through `file_of` before they become paths, and reading and removing go on to match them against
 * the folder's listing. Installing refuses a name that is taken, while saving a learned skill
 * replaces an earlier learned one but not an installed one. The "installed:" at the start of a
 * file's source tells the two apart. Both writers hold one lock from their check to their write.
 */
#include "learning/skill_store.h"

#include <algorithm>
#include <mutex>

#include "async/blocking.h"
#include "core/folders.h"
#include "learning/front_matter.h"
#include "net/http_client.h"
#include "platform/files.h"
#include "support/text.h"
#include "support/time.h"

namespace orva {
namespace {

using enum SkillError::Kind;

// Applied where `sanitise_skill_name` cuts a name; `file_of` checks characters, not length. The
// "llm_" that the analyst puts in front comes on top of it.
constexpr std::size_t longest_name = 64;
constexpr std::size_t largest_download = 2 * 1024 * 1024;
constexpr std::string_view name_characters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

// Held by whoever checks for a file and then writes it, so that no other writer in this process
// comes between the two steps.
std::mutex writers;

template <class... Arguments>
auto refuse(SkillError::Kind kind, fmt::format_string<Arguments...> format, Arguments&&... arguments) {
    return fail(SkillError{kind, fmt::format(format, std::forward<Arguments>(arguments)...)});
}

// With neither dots nor separators among the allowed characters, a name cannot lead out of the
// skills folder: "../x" is refused. Emptiness needs its own test, since an empty name holds no
// wrong character and would give ".md".
SkillResult<Path> file_of(const std::string& name) {
    if (name.empty() || name.find_first_not_of(name_characters) != std::string::npos) {
        return refuse(InvalidName, "Skill name must be [a-zA-Z0-9_-]");
    }
    return skills_dir() / (name + ".md");
}

/// The file that the folder lists under the name, as the system matches names (on Windows whatever their
/// case): a device's name, such as "NUL" on Windows, leads nowhere, and nothing is opened to find that out.
SkillResult<Path> existing_file_of(const std::string& name) {
    const Path file = TRY(file_of(name));
    const std::vector<Path> files = plain_files_in(file.parent_path());
    const auto listed = std::ranges::find_if(
        files, [&](const Path& each) { return is_same_name(each.filename(), file.filename()); });
    if (listed == files.end()) return refuse(NotFound, "Skill '{}' not found", name);
    // The path as listed, which may differ in case from the name asked for.
    return *listed;
}

// The first row that is not blank, trimmed and cut to the length that lists show: "\n Build it
// \nmore" gives "Build it". A text of blanks alone gives "installed skill", so the result is not
// empty.
std::string summary_line(std::string_view text) {
    const auto rows = lines(text);
    const auto first = std::ranges::find_if_not(rows, is_blank);
    const std::string row = replace_all(first == rows.end() ? text : *first, "\r", "");
    const std::string_view summary = trim(first_chars(row, skill_summary_chars));
    return std::string(summary.empty() ? "installed skill" : summary);
}

/// A value of a summary's row: one line.
std::string one_line(std::string_view value) {
    return replace_all(replace_all(value, "\r", " "), "\n", " ");
}

/// The front matter and the first section, which every skill's file begins with.
std::string head_of(const Skill& skill, std::string_view description) {
    // These values may hold line breaks and are flattened first. The name goes in as it is,
    // because both callers have passed it through `file_of`. `description` is separate from the
    // skill's own so that an install can keep the full text in the section and a summary in the
    // header.
    const std::string summary = one_line(skill.description);
    const std::string pattern = one_line(skill.pattern);
    const std::string source = one_line(skill.source);
    const std::string confidence = fmt::format("{}", skill.confidence);
    const std::string created = fmt::format("{}", skill.created);
    // The pairs only view the strings above, which therefore have to be named locals that live
    // until the text is formatted.
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"name", skill.name},       {"description", summary}, {"pattern", pattern},
        {"confidence", confidence}, {"source", source},       {"created", created}};
    return fmt::format("{}\n## Description\n\n{}\n\n", write_front_matter(fields), description);
}

/// Also true of a file that is there but cannot be read: nothing shows that it was only learned.
bool may_be_installed(const Path& file) {
    const auto bytes = read_file(file);
    // A missing file gives false, so a first save goes ahead; any other failure to read gives
    // true, and the file is left alone.
    if (!bytes) return !bytes.error().not_found();
    return is_installed_source(read_skill_keys(skill_text(*bytes)).value("source").value_or(""));
}

}  // namespace

bool is_installed_source(std::string_view source) {
    return source.starts_with("installed:");
}

std::string sanitise_skill_name(std::string_view name) {
    std::string kept;
    for (const char each : name) {
        // Characters that are not allowed are skipped, not replaced: "my skill/v2" gives
        // "myskillv2". The result may be empty, which `result_of` replaces by "unknown" and an
        // install refuses.
        if (kept.size() < longest_name && contains(name_characters, each)) kept += each;
    }
    return kept;
}

std::vector<Skill> load_skills() {
    std::ignore = create_folders(skills_dir());
    return parse_skill_markdown(skills_dir());
}

SkillResult<SkillDocument> read_skill(const std::string& name) {
    const Path file = TRY(existing_file_of(name));
    const auto bytes = read_file(file);
    if (!bytes) return refuse(System, "Cannot read {}: {}", file, bytes.error());
    const std::string content = skill_text(*bytes);

    // Unlike `parse_skill`, which gives nothing when a key is missing, this fills in empty texts
    // and zeros, so a file with a poor header can still be shown. A blank name falls back to the
    // one asked for.
    const FrontMatter front_matter = read_skill_keys(content);
    const auto value = [&](std::string_view key) { return front_matter.value(key).value_or(""); };
    const std::string named = skill_name_of(front_matter).value_or("");
    return SkillDocument{.name = is_blank(named) ? name : named,
                         .description = value("description"),
                         .confidence = parse_confidence(value("confidence")),
                         .source = value("source"),
                         .created = parse_integer<std::uint64_t>(value("created")).value_or(0),
                         .content = content};
}

SkillResult<> remove_skill(const std::string& name) {
    const Path file = TRY(existing_file_of(name));
    if (const auto removed = remove_file(file); !removed)
        return refuse(System, "Cannot remove {}: {}", file, removed.error());
    return {};
}

SkillResult<InstalledSkill> install_skill_document(std::string_view url, std::string_view document) {
    // Only the header counts here: a "name:" in the body does not make a document installable.
    const FrontMatter front_matter = read_front_matter(document);
    const std::string name = front_matter.value("name").value_or("");
    const std::string description = front_matter.value("description").value_or("");
    if (name.empty() || description.empty()) {
        return refuse(InvalidFormat, "Skill markdown must have frontmatter with 'name:' and 'description:'");
    }
    const Skill skill{.name = sanitise_skill_name(name),
                      .description = summary_line(description),
                      .pattern = summary_line(document),
                      .source = fmt::format("installed:{}", url),
                      .created = unix_seconds(),
                      .confidence = 1};
    // A name that loses all its characters to `sanitise_skill_name` is refused here, before a
    // folder is made.
    const Path file = TRY(file_of(skill.name));

    const std::lock_guard turn(writers);
    if (const auto made = create_folders(skills_dir()); !made)
        return refuse(System, "Cannot create {}: {}", skills_dir(), made.error());
    // Any entry at this path stops the install, a learned skill's file included.
    if (path_exists(file)) return refuse(AlreadyInstalled, "Skill '{}' is already installed", skill.name);
    // The document goes in whole, with its own front matter, under the new one. Readers take the
    // first pair of fences, so the source and confidence set above are the ones they find.
    const auto written = write_file_atomically(
        file, fmt::format("{}## Pattern\n\n{}\n", head_of(skill, description), document));
    if (!written) return refuse(System, "Cannot write {}: {}", file, written.error());
    return InstalledSkill{skill.name, file};
}

Task<SkillResult<InstalledSkill>> install_skill_from(std::string url) {
    if (!url.starts_with("https://")) co_return refuse(InvalidUrl, "Only https:// URLs are allowed");
    auto response = co_await send_request({.url = url, .timeout = 10s});
    if (!response) co_return refuse(DownloadFailed, "Failed to download {}: {}", url, response.error());
    auto document = co_await response->read_text(largest_download);
    if (!document) co_return refuse(DownloadFailed, "Failed to read body from {}: {}", url, document.error());
    // The lambda owns its copies of both texts, and the install goes through `blocking` because it
    // waits for the lock and writes files.
    co_return co_await blocking(
        [url, document = *std::move(document)] { return install_skill_document(url, document); });
}

bool save_learned_skill(const Skill& skill) {
    const std::lock_guard turn(writers);
    const auto file = file_of(skill.name);
    // The order matters: a bad name ends this before a folder is made, and the look at the old
    // file comes under the lock, so an install cannot land between it and the write.
    if (!file || !create_folders(skills_dir()) || may_be_installed(*file)) return false;

    // The tools come last, separated by commas, which is where and how `listed_tools` looks for
    // them. A skill without tools leaves an empty row there, which reads back as no tools.
    const std::string text =
        fmt::format("{}## Pattern\n\n```\n{}\n```\n\n## Tools Used\n\n{}\n",
                    head_of(skill, skill.description), skill.pattern, join(skill.tools, ", "));
    return write_file_atomically(*file, text).has_value();
}

}  // namespace orva
