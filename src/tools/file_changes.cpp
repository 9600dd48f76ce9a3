/*
 * Reads back from the tool calls of a history which texts they asked to put into which files.
 * Messages and calls are taken in order, and the name of each call decides which arguments are
 * read. A call that lacks an argument it needs adds nothing, and whether a call succeeded is not
 * looked at.
 */
#include "tools/file_changes.h"

#include "support/text.h"

namespace orva {
namespace {

// The views point into the patch, so its text must outlive the sections.
struct PatchSection {
    std::string_view file;
    std::vector<std::string_view> removed = {};
    std::vector<std::string_view> added = {};
};

std::optional<std::string_view> file_of_header(std::string_view line) {
    for (const std::string_view header : {"*** Update File:", "*** Add File:", "*** Delete File:"}) {
        if (const auto rest = strip_prefix(trim(line), header)) return trim(*rest);
    }
    return std::nullopt;
}

// Not `parse_patch`: a patch that the tool refused is shown too.
std::vector<PatchSection> patch_sections(std::string_view patch) {
    std::vector<PatchSection> sections;
    for (const std::string_view line : lines(patch)) {
        if (const auto file = file_of_header(line)) {
            sections.push_back({*file});
        } else if (!sections.empty()) {
            // Context lines start with neither sign and are left out, as are lines before the
            // first header. "-old" is kept as "old".
            if (const auto removed = strip_prefix(line, "-")) sections.back().removed.push_back(*removed);
            if (const auto added = strip_prefix(line, "+")) sections.back().added.push_back(*added);
        }
    }
    return sections;
}

void add_changes(const ToolCall& call, std::vector<FileChange>& changes) {
    if (auto edit = requested_edit(call)) {
        changes.push_back(*std::move(edit));
    } else if (call.name == "write") {
        auto file = string_member(call.arguments, "file_path");
        auto content = string_member(call.arguments, "content");
        // The call carries only the new content, so the text before is marked as absent, not as
        // empty.
        if (file && content) changes.push_back({*std::move(file), std::nullopt, *std::move(content)});
    } else if (call.name == "apply_patch") {
        const std::string patch = string_member(call.arguments, "patch_text").value_or("");
        for (const auto& [file, removed, added] : patch_sections(patch)) {
            // A section with a header alone, such as a deletion, has no text to show. Otherwise
            // all its hunks become one change: "-a", "-b" and "+c" give "a\nb" before and "c"
            // after. Where lines are only added, the text before is empty but present.
            if (removed.empty() && added.empty()) continue;
            changes.push_back({std::string(file), join(removed, "\n"), join(added, "\n")});
        }
    }
}

}  // namespace

std::optional<FileChange> requested_edit(const ToolCall& call) {
    if (call.name != "edit") return std::nullopt;
    auto file = string_member(call.arguments, "file_path");
    auto before = string_member(call.arguments, "old_string");
    auto after = string_member(call.arguments, "new_string");
    // Tests that the texts are there, not that they hold anything: an empty `new_string` is an
    // edit that deletes.
    if (!file || !before || !after) return std::nullopt;
    return FileChange{*std::move(file), std::move(before), *std::move(after)};
}

std::vector<FileChange> list_file_changes(const std::vector<Message>& history) {
    std::vector<FileChange> changes;
    for (const Message& message : history) {
        if (!message.tool_calls) continue;
        for (const ToolCall& call : *message.tool_calls) add_changes(call, changes);
    }
    return changes;
}

}  // namespace orva
