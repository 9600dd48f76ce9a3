/*
 * Parses patch text into operations, and applies a single hunk to a text held in memory.
 * `parse_patch` walks a span of lines that the take functions shorten from the front, each leaving
 * `rest` at the first line it did not use. `apply_hunk` first matches context and removed lines
 * together as one block, then falls back to the removed lines alone. The block match works on
 * views into the text, so the replacement is built in full before the text changes.
 */
#include "tools/patch.h"

#include <algorithm>
#include <span>

#include "support/text.h"

namespace orva {
namespace {

using Role = PatchHunk::Role;
using Lines = std::span<const std::string_view>;

// `rest` must not be empty; callers test that first.
std::string_view take_first(Lines& rest) {
    const std::string_view line = rest.front();
    rest = rest.subspan(1);
    return line;
}

bool next_begins_with(Lines rest, std::string_view marker) {
    return !rest.empty() && trim(rest.front()).starts_with(marker);
}

// Any line that starts with "*** " ends a section, whether `parse_patch` knows the marker or not.
bool at_section_end(Lines rest) {
    return rest.empty() || next_begins_with(rest, "*** ");
}

/// Takes a marker's line, and gives what follows its colon.
std::string take_argument(Lines& rest) {
    // The split is used unchecked, so the line must hold a colon. Callers have already matched a
    // marker that ends in one.
    return std::string(trim(split_once(take_first(rest), ":")->second));
}

Result<std::string> take_path(Lines& rest, std::string_view section) {
    std::string path = take_argument(rest);
    if (path.empty()) return fail("{}: missing path", section);
    return path;
}

// One leading "+" is taken off, and a line without one is kept as it is: "+a" gives "a", and "b"
// gives "b".
Result<patch::Add> take_add(Lines& rest) {
    patch::Add add{TRY(take_path(rest, "Add File"))};
    while (!at_section_end(rest)) {
        const std::string_view line = take_first(rest);
        add.lines.emplace_back(strip_prefix(line, "+").value_or(line));
    }
    return add;
}

std::optional<Role> role_of(std::string_view line) {
    if (line.starts_with(' ')) return Role::Context;
    if (line.starts_with('-')) return Role::Removed;
    if (line.starts_with('+')) return Role::Added;
    return std::nullopt;
}

Result<patch::Update> take_update(Lines& rest) {
    patch::Update update{TRY(take_path(rest, "Update File"))};
    // Guards `hunks.back()` below: lines before the first "@@" have no hunk to join and are passed
    // over.
    bool in_hunk = false;
    while (true) {
        // Must come before the test for the section's end, because this marker also starts with
        // "*** " and would end the update. Lines after it need a new "@@".
        if (next_begins_with(rest, "*** Move to:")) {
            update.move_to = take_argument(rest);
            in_hunk = false;
            continue;
        }
        if (at_section_end(rest)) return update;

        const std::string_view line = take_first(rest);
        // Any text after "@@" is not used.
        if (trim(line).starts_with("@@")) {
            update.hunks.emplace_back();
            in_hunk = true;
        } else if (const auto role = role_of(line); role && in_hunk) {
            update.hunks.back().lines.push_back({*role, std::string(line.substr(1))});
        }
    }
}

// `line` must be a view into `text`, since the offset comes from their addresses. For "cd" in
// "ab\ncd" it is 3 + 2 = 5.
std::size_t end_offset(std::string_view text, std::string_view line) {
    return static_cast<std::size_t>(line.data() - text.data()) + line.size();
}

/// The line end after `line`, which is a view into `text`. A last line without one has that of the others.
std::string_view line_end_of(std::string_view text, std::string_view line) {
    const std::string_view after = text.substr(end_offset(text, line));
    return (after.empty() ? contains(text, "\r\n") : after.starts_with('\r')) ? "\r\n" : "\n";
}

/// What becomes of `block`, the lines of `text` that the hunk's context and removed lines match. Kept lines
/// keep their line ends, and added ones take that of the line before.
std::string rewrite_block(const PatchHunk& hunk, std::string_view text, Lines block) {
    std::string rewritten;
    std::string_view line_end = line_end_of(text, block.front());
    std::string_view pending;
    for (const auto& line : hunk.lines) {
        // Each context or removed line uses up one line of `block`. The counts agree because
        // `apply_in_context` matched the block with just those lines.
        if (line.role != Role::Added) line_end = line_end_of(text, take_first(block));
        // Each written line is preceded by the end of the one written before it, so the last end
        // is left out; the text after the block still has it. Context "a", removed "b" and added
        // "c" over "a\nb\n" give "a\nc".
        if (line.role != Role::Removed) rewritten.append(std::exchange(pending, line_end)).append(line.text);
    }
    return rewritten;
}

bool has_context(const PatchHunk& hunk) {
    return std::ranges::count(hunk.lines, Role::Context, &PatchHunk::Line::role) != 0;
}

bool apply_in_context(const PatchHunk& hunk, std::string& text) {
    if (!has_context(hunk)) return false;

    std::vector<std::string_view> wanted;
    for (const auto& line : hunk.lines) {
        if (line.role != Role::Added) wanted.push_back(line.text);
    }
    const auto all = lines(text);
    const auto block = std::ranges::search(all, wanted);
    // `wanted` holds at least one context line, so an empty block can only mean that nothing
    // matched.
    if (block.empty()) return false;

    const std::size_t begin = end_offset(text, block.front()) - block.front().size();
    // `block` points into `text`, so the new block must be a string of its own before the
    // replacement starts, and the views must not be used afterwards.
    text.replace(begin, end_offset(text, block.back()) - begin, rewrite_block(hunk, text, block));
    return true;
}

// Needed because `text_of` gives the same empty text for no removed lines and for one removed
// empty line.
bool has_removed_lines(const PatchHunk& hunk) {
    return std::ranges::count(hunk.lines, Role::Removed, &PatchHunk::Line::role) != 0;
}

bool begins_line(std::string_view text, std::size_t offset) {
    return offset == 0 || text[offset - 1] == '\n';
}

/// A line that holds text may be the last, without a line end; an empty one has one.
bool ends_line(std::string_view text, std::size_t offset, bool line_is_empty) {
    const std::string_view after = text.substr(offset);
    return (after.empty() && !line_is_empty) || after.starts_with('\n') || after.starts_with("\r\n");
}

/// Where `removed`, lines joined by "\n", first stands as whole lines of `text`.
std::size_t find_whole_lines(std::string_view text, std::string_view removed) {
    const bool last_is_empty = removed.empty() || removed.ends_with('\n');
    // Moves on by one byte after a false match. For "b" in "ab\nb", offset 1 is refused because it
    // does not begin a line, and offset 3 is taken.
    for (std::size_t offset = text.find(removed); offset != std::string_view::npos;
         offset = text.find(removed, offset + 1)) {
        if (begins_line(text, offset) && ends_line(text, offset + removed.size(), last_is_empty)) {
            return offset;
        }
    }
    return std::string_view::npos;
}

bool apply_without_context(const PatchHunk& hunk, std::string& text) {
    const std::string removed = hunk.text_of(Role::Removed);
    const std::string added = hunk.text_of(Role::Added);
    if (!has_removed_lines(hunk)) {
        if (added.empty()) return true;
        // Only its context says where an insertion goes: without a place, it has none.
        if (has_context(hunk)) return false;
        text += '\n' + added;
        return true;
    }
    const std::size_t offset = find_whole_lines(text, removed);
    if (offset == std::string_view::npos) return false;
    text.replace(offset, removed.size(), added);
    return true;
}

}  // namespace

std::string PatchHunk::text_of(Role role) const {
    std::vector<std::string_view> texts;
    for (const Line& line : lines) {
        if (line.role == role) texts.push_back(line.text);
    }
    return join(texts, "\n");
}

Result<std::vector<PatchOperation>> parse_patch(std::string_view text) {
    const auto all = lines(trim(text));
    // `rest` looks into `all`, which must therefore outlive the loop.
    Lines rest = all;
    if (!next_begins_with(rest, "*** Begin Patch")) return fail("Patch must start with '*** Begin Patch'");

    std::vector<PatchOperation> operations;
    // The end marker is optional: running out of lines stops the loop too.
    while (!rest.empty() && !next_begins_with(rest, "*** End Patch")) {
        if (next_begins_with(rest, "*** Add File:")) {
            operations.emplace_back(TRY(take_add(rest)));
        } else if (next_begins_with(rest, "*** Update File:")) {
            operations.emplace_back(TRY(take_update(rest)));
        } else if (next_begins_with(rest, "*** Delete File:")) {
            operations.emplace_back(patch::Delete{TRY(take_path(rest, "Delete File"))});
        } else {
            // Uses up the unknown line, without which the loop would never move on.
            take_first(rest);
        }
    }
    return operations;
}

// The second attempt sees the same text as the first, because neither changes it before returning
// false.
bool apply_hunk(const PatchHunk& hunk, std::string& text) {
    return apply_in_context(hunk, text) || apply_without_context(hunk, text);
}

}  // namespace orva
