#include "core/directory_walk.h"

#include <algorithm>
#include <vector>

namespace orva {
namespace {

constexpr std::string_view generated_folders[] = {"node_modules", "target", ".git"};

constexpr std::string_view binary_extensions[] = {
    "png", "jpg", "jpeg",  "gif",  "bmp", "ico",  "svg", "woff", "woff2", "ttf",   "eot",
    "mp3", "mp4", "avi",   "mov",  "wav", "flac", "zip", "tar",  "gz",    "bz2",   "7z",
    "rar", "pdf", "doc",   "docx", "xls", "xlsx", "exe", "dll",  "so",    "dylib", "wasm",
    "o",   "obj", "class", "pyc",  "pyo", "bin",  "dat", "db",   "sqlite"};

bool is_among(WalkRules::Names names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

bool is_larger_than(const Path& file, std::uint64_t size) {
    const auto info = link_info(file);
    return info && info->size > size;
}

bool is_skipped(const WalkEntry& entry, const WalkRules& rules) {
    if (rules.skip_hidden && entry.name.starts_with('.')) return true;
    if (is_among(rules.skipped_names, entry.name)) return true;
    if (entry.kind == FileKind::Directory) return is_among(rules.skipped_folders, entry.name);
    return is_among(rules.skipped_extensions, extension_of(entry.name)) ||
           (rules.max_file_size && is_larger_than(entry.path(), *rules.max_file_size));
}

WalkFolder as_folder(const WalkEntry& entry) {
    return {.path = entry.path(),
            .text = entry.path_text() + static_cast<char>(Path::preferred_separator),
            .relative = entry.relative_text() + '/',
            .depth = entry.folder.depth + 1};
}

}  // namespace

WalkRules source_code_rules() {
    return {.skip_hidden = true,
            .skipped_folders = generated_folders,
            .skipped_extensions = binary_extensions,
            .max_file_size = std::uint64_t{1} << 20};
}

void walk_directory(const Path& root, const WalkRules& rules, const std::stop_token& stop,
                    const WalkVisitor& visit) {
    std::vector<WalkFolder> pending{{.path = root, .text = to_utf8(root / "")}};
    bool last_folder = false;
    while (!pending.empty() && !last_folder) {
        const WalkFolder folder = std::move(pending.back());
        pending.pop_back();
        const auto listing = list_folder(folder.path);
        if (!listing) continue;

        for (const FolderEntry& listed : *listing) {
            if (stop.stop_requested()) return;
            const WalkEntry entry{folder, listed.name, to_utf8(listed.name), listed.kind};
            if (is_skipped(entry, rules)) continue;

            const WalkStep step = visit(entry);
            if (step == WalkStep::Stop) return;
            if (step == WalkStep::FinishFolder) last_folder = true;
            if (entry.kind == FileKind::Directory && folder.depth < rules.max_depth) {
                pending.push_back(as_folder(entry));
            }
        }
    }
}

void walk_files(const Path& root, const WalkRules& rules, const std::stop_token& stop,
                const WalkVisitor& visit) {
    if (is_file(root)) {
        visit({WalkFolder(), root, to_utf8(root), FileKind::File});
        return;
    }
    walk_directory(root, rules, stop, [&](const WalkEntry& entry) {
        return entry.kind == FileKind::File ? visit(entry) : WalkStep::Continue;
    });
}

}  // namespace orva
