#include "workspace/workspace_files.h"

#include <algorithm>
#include <tuple>

#include "async/blocking.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/text.h"
#include "workspace/sandbox.h"

namespace orva {
namespace {

using enum WorkspaceError::Kind;

auto file_not_found(std::string_view path) {
    return workspace_failure(NotFound, "FILE_NOT_FOUND", "file not found: {}", path);
}

auto not_a_file(std::string_view path) {
    return workspace_failure(Invalid, "NOT_A_FILE", "not a regular file: {}", path);
}

auto io_failure(std::string_view code, std::string_view action, std::string_view path, const IoError& error) {
    return workspace_failure(Failed, code, "cannot {} {}: {}", action, path, error);
}

bool is_missing(const IoResult<FileInfo>& info) {
    return !info && info.error().nothing_at_path();
}

std::size_t max_file_bytes() {
    constexpr std::size_t default_limit = std::size_t{10} << 20;
    return parse_integer<std::size_t>(get_env("ORVA_MAX_FILE_BYTES").value_or("")).value_or(default_limit);
}

WorkspaceEntry describe(const Sandbox& sandbox, const Path& folder, const Path& shown,
                        const FolderEntry& entry) {
    WorkspaceEntry described{.name = to_utf8(entry.name), .path = to_generic_utf8(shown / entry.name)};
    const auto target = entry.kind == FileKind::Link ? sandbox.resolve(described.path) : folder / entry.name;
    const FileInfo info = target ? link_info(*target).value_or(FileInfo()) : FileInfo();
    if (info.kind == FileKind::Directory) described.type = EntryType::Directory;
    if (info.kind == FileKind::File) described.size = info.size;
    return described;
}

WorkspaceResult<std::vector<WorkspaceEntry>> list_entries(const Sandbox& sandbox, const std::string& path) {
    const Path folder = TRY(sandbox.resolve(path));
    if (!is_folder(folder)) {
        return workspace_failure(NotFound, "DIRECTORY_NOT_FOUND", "directory not found: {}", path);
    }
    const auto listed = list_folder(folder);
    if (!listed) return io_failure("READ_ERROR", "list", path, listed.error());

    const Path shown = TRY(sandbox.relative(path));
    std::vector<WorkspaceEntry> entries;
    for (const FolderEntry& entry : *listed) entries.push_back(describe(sandbox, folder, shown, entry));
    std::ranges::sort(entries, {}, [](const auto& entry) { return std::tie(entry.type, entry.name); });
    return entries;
}

WorkspaceResult<std::string> read_text(const Sandbox& sandbox, const std::string& path) {
    const Path file = TRY(sandbox.resolve(path));
    const auto info = file_info(file);
    if (is_missing(info)) return file_not_found(path);
    if (info && info->kind != FileKind::File) return not_a_file(path);

    auto text = read_text_file(file, max_file_bytes());
    if (text) return *std::move(text);
    switch (text.error().kind) {
    case IoError::Kind::TooLarge:
        return workspace_failure(TooLarge, "FILE_TOO_LARGE", "{}: {}", path, text.error());
    case IoError::Kind::InvalidData:
        return workspace_failure(Invalid, "NOT_UTF8", "file is not UTF-8 text: {}", path);
    default: return io_failure("READ_ERROR", "read", path, text.error());
    }
}

WorkspaceResult<bool> entry_exists(const Sandbox& sandbox, const std::string& path) {
    return path_exists(TRY(sandbox.resolve(path)));
}

WorkspaceResult<> write_text(const Sandbox& sandbox, const std::string& path, const std::string& content) {
    const Path file = TRY(sandbox.resolve(path));
    // This also turns the root away, whose temporary sibling would lie outside.
    if (path_exists(file) && !is_file(file)) return not_a_file(path);

    const auto written = write_file_atomically(file, content, {.create_folders = true});
    if (!written) return io_failure("WRITE_ERROR", "write", path, written.error());
    return {};
}

WorkspaceResult<> create_entry(const Sandbox& sandbox, const std::string& path, EntryType type) {
    const Path entry = TRY(sandbox.resolve(path));
    const FileKind kind = type == EntryType::Directory ? FileKind::Directory : FileKind::File;
    if (const auto existing = file_info(entry); existing && existing->kind != kind) {
        TRY(sandbox.resolve_entry(path));  // The root is refused as such.
        return workspace_failure(Conflict, "ALREADY_EXISTS", "target already exists: {}", path);
    }
    auto created = create_folders(type == EntryType::Directory ? entry : entry.parent_path());
    if (created && type == EntryType::File && !is_file(entry)) created = create_new_file(entry);
    if (!created) return io_failure("CREATE_ERROR", "create", path, created.error());
    return {};
}

WorkspaceResult<> remove_entry(const Sandbox& sandbox, const std::string& path) {
    const Path entry = TRY(sandbox.resolve_entry(path));
    if (is_missing(link_info(entry))) return file_not_found(path);
    const auto removed = remove_tree(entry);
    if (!removed) return io_failure("DELETE_ERROR", "delete", path, removed.error());
    return {};
}

WorkspaceResult<> rename_entry(const Sandbox& sandbox, const std::string& old_path,
                               const std::string& new_path) {
    const Path from = TRY(sandbox.resolve_entry(old_path));
    const Path to = TRY(sandbox.resolve_entry(new_path));
    if (is_missing(link_info(from))) return file_not_found(old_path);
    if (is_within(to.parent_path(), from)) {
        return workspace_failure(Invalid, "BAD_REQUEST", "cannot move {} into itself", old_path);
    }
    if (const auto made = create_folders(to.parent_path()); !made) {
        return io_failure("RENAME_ERROR", "create the folder of", new_path, made.error());
    }

    const auto renamed = rename_without_replacing(from, to);
    if (renamed) return {};
    if (renamed.error().kind == IoError::Kind::AlreadyExists) {
        return workspace_failure(Conflict, "ALREADY_EXISTS", "target already exists: {}", new_path);
    }
    return io_failure("RENAME_ERROR", "rename", old_path, renamed.error());
}

/// The pool job that calls `operation` with the workspace's sandbox and `arguments`.
template <class Operation, class... Arguments>
auto sandboxed(Operation operation, Arguments... arguments) {
    return [operation, ... held = std::move(arguments)] {
        return workspace_root().and_then([&](const Path& root) { return operation(Sandbox(root), held...); });
    };
}

}  // namespace

Task<WorkspaceResult<std::vector<WorkspaceEntry>>> WorkspaceFiles::list(std::string path) const {
    return blocking(sandboxed(list_entries, std::move(path)), queue_);
}

Task<WorkspaceResult<std::string>> WorkspaceFiles::read(std::string path) const {
    return blocking(sandboxed(read_text, std::move(path)), queue_);
}

Task<WorkspaceResult<bool>> WorkspaceFiles::exists(std::string path) const {
    return blocking(sandboxed(entry_exists, std::move(path)), queue_);
}

Task<WorkspaceResult<>> WorkspaceFiles::write(std::string path, std::string content) const {
    return blocking(sandboxed(write_text, std::move(path), std::move(content)), queue_);
}

Task<WorkspaceResult<>> WorkspaceFiles::create(std::string path, EntryType type) const {
    return blocking(sandboxed(create_entry, std::move(path), type), queue_);
}

Task<WorkspaceResult<>> WorkspaceFiles::remove(std::string path) const {
    return blocking(sandboxed(remove_entry, std::move(path)), queue_);
}

Task<WorkspaceResult<>> WorkspaceFiles::rename(std::string old_path, std::string new_path) const {
    return blocking(sandboxed(rename_entry, std::move(old_path), std::move(new_path)), queue_);
}

}  // namespace orva
