#include "workspace/workspace_files.h"

#include <algorithm>
#include <tuple>

#include "async/blocking.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"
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

bool is_missing(const IoResult<FileInfo>& info) {
    return !info && info.error().nothing_at_path();
}

/// Said in the log when it is not a size, which only a restart can mend.
std::size_t max_file_bytes() {
    constexpr std::size_t default_limit = std::size_t{10} << 20;
    const auto setting = get_env("ORVA_MAX_FILE_BYTES");
    if (!setting || setting->empty()) return default_limit;
    if (const auto limit = parse_integer<std::size_t>(*setting)) return *limit;
    log_error("[bridge] ORVA_MAX_FILE_BYTES ignorado: '{}' no es un número de bytes; se usa {} ({} MiB)",
              *setting, default_limit, default_limit >> 20);
    return default_limit;
}

/// `done`, or its failure as the workspace tells it.
WorkspaceResult<> told_if_failed(const IoResult<>& done, std::string_view path, Failure failure) {
    if (!done) return fail(told(done.error(), path, failure));
    return {};
}

/// Success, which keeps the folders that were made for it.
WorkspaceResult<> kept(MadeFolders& made) {
    made.keep();
    return {};
}

auto directory_not_found(std::string_view path) {
    return workspace_failure(NotFound, "DIRECTORY_NOT_FOUND", "directory not found: {}", path);
}

/// A link shows what it leads to, and an empty file where that is nothing inside the root.
WorkspaceEntry describe(const ConfinedFolder& folder, const Path& shown, const FolderEntry& entry) {
    WorkspaceEntry described{.name = to_utf8(entry.name), .path = to_generic_utf8(shown / entry.name)};
    // The entry is examined again, since a listing does not tell every link for one.
    FileInfo info = folder.info(entry.name).value_or(FileInfo());
    if (info.kind == FileKind::Link) {
        const auto target = folder.locate(entry.name, {.follow_last = true});
        info = target ? target->folder.info(target->name).value_or(FileInfo()) : FileInfo();
    }
    if (info.kind == FileKind::Directory) described.type = EntryType::Directory;
    if (info.kind == FileKind::File) described.size = info.size;
    return described;
}

WorkspaceResult<std::vector<WorkspaceEntry>> list_entries(const Sandbox& sandbox, const std::string& path) {
    constexpr Failure listing{"READ_ERROR", "list"};
    auto entry = sandbox.locate(path, {.follow_last = true}, listing);
    if (!entry && entry.error().kind == NotFound) return directory_not_found(path);
    const ConfinedEntry located = TRY(std::move(entry));
    const auto folder = located.folder.folder(located.name);
    if (!folder && folder.error().nothing_at_path()) return directory_not_found(path);
    if (!folder) return fail(told(folder.error(), path, listing));
    const auto listed = folder->list();
    if (!listed) return fail(told(listed.error(), path, listing));

    const Path shown = TRY(sandbox.relative(path));
    std::vector<WorkspaceEntry> entries;
    for (const FolderEntry& listed_entry : *listed) entries.push_back(describe(*folder, shown, listed_entry));
    std::ranges::sort(entries, {}, [](const auto& entry) { return std::tie(entry.type, entry.name); });
    return entries;
}

WorkspaceResult<std::string> read_text(const Sandbox& sandbox, const std::string& path, std::size_t limit) {
    constexpr Failure reading{"READ_ERROR", "read"};
    const ConfinedEntry file = TRY(sandbox.locate(path, {.follow_last = true}, reading));
    const auto info = file.folder.info(file.name);
    if (is_missing(info)) return file_not_found(path);
    if (info && info->kind != FileKind::File) return not_a_file(path);

    auto text = file.folder.read_text(file.name, limit);
    if (text) return *std::move(text);
    switch (text.error().kind) {
    case IoError::Kind::TooLarge:
        return workspace_failure(TooLarge, "FILE_TOO_LARGE", "{}: {}", path, text.error());
    case IoError::Kind::InvalidData:
        return workspace_failure(Invalid, "NOT_UTF8", "file is not UTF-8 text: {}", path);
    default: return fail(told(text.error(), path, reading));
    }
}

WorkspaceResult<bool> entry_exists(const Sandbox& sandbox, const std::string& path) {
    auto located = sandbox.locate(path, {.follow_last = true}, {"READ_ERROR", "examine"});
    if (!located && located.error().kind == NotFound) return false;
    const ConfinedEntry entry = TRY(std::move(located));
    return entry.folder.info(entry.name).has_value();
}

WorkspaceResult<> write_text(const Sandbox& sandbox, const std::string& path, const std::string& content) {
    constexpr Failure writing{"WRITE_ERROR", "write"};
    MadeFolders made;  // A write that fails leaves none of them.
    const ConfinedEntry file =
        TRY(sandbox.locate(path, {.follow_last = true, .create_folders = true}, writing, &made));
    // This also turns the root away, whose temporary sibling would lie outside.
    if (const auto info = file.folder.info(file.name); info && info->kind != FileKind::File) {
        return not_a_file(path);
    }
    TRY(told_if_failed(file.folder.replace_file(file.name, content), path, writing));
    return kept(made);
}

WorkspaceResult<> create_entry(const Sandbox& sandbox, const std::string& path, EntryType type) {
    constexpr Failure creating{"CREATE_ERROR", "create"};
    MadeFolders made;
    const ConfinedEntry entry =
        TRY(sandbox.locate(path, {.follow_last = true, .create_folders = true}, creating, &made));
    const FileKind kind = type == EntryType::Directory ? FileKind::Directory : FileKind::File;
    const auto existing = [&] { return entry.folder.info(entry.name); };
    if (const auto found = existing(); found) {
        if (found->kind == kind) return kept(made);
        TRY(sandbox.relative_entry(path));  // The root is refused as such.
        return workspace_failure(Conflict, "ALREADY_EXISTS", "target already exists: {}", path);
    }
    const auto created = type == EntryType::Directory ? entry.folder.create_folder(entry.name)
                                                      : entry.folder.create_file(entry.name);
    // What another made meanwhile is as good.
    if (!created && created.error().kind == IoError::Kind::AlreadyExists) {
        if (const auto found = existing(); found && found->kind == kind) return kept(made);
        return workspace_failure(Conflict, "ALREADY_EXISTS", "target already exists: {}", path);
    }
    TRY(told_if_failed(created, path, creating));
    return kept(made);
}

WorkspaceResult<> remove_entry(const Sandbox& sandbox, const std::string& path) {
    constexpr Failure deleting{"DELETE_ERROR", "delete"};
    TRY(sandbox.relative_entry(path));
    const ConfinedEntry entry = TRY(sandbox.locate(path, {}, deleting));
    if (is_missing(entry.folder.info(entry.name))) return file_not_found(path);
    return told_if_failed(entry.folder.remove_tree(entry.name), path, deleting);
}

/// Where the folder `folder` lies below the root, as far as it exists: what is missing on the way is no link.
WorkspaceResult<Path> lies_at(const Sandbox& sandbox, const Path& folder, Failure failure) {
    if (folder.empty()) return Path();
    const auto found = sandbox.locate(to_generic_utf8(folder), {.follow_last = true}, failure);
    if (!found && found.error().kind != NotFound) return fail(found.error());
    if (found) {
        if (const auto reached = found->folder.folder(found->name)) return reached->relative();
    }
    return TRY(lies_at(sandbox, folder.parent_path(), failure)) / folder.filename();
}

WorkspaceResult<> rename_entry(const Sandbox& sandbox, const std::string& old_path,
                               const std::string& new_path) {
    constexpr Failure renaming{"RENAME_ERROR", "rename"};
    const auto into_itself = [&] {
        return workspace_failure(Invalid, "BAD_REQUEST", "cannot move {} into itself", old_path);
    };
    TRY(sandbox.relative_entry(old_path));
    const Path asked_to = TRY(sandbox.relative_entry(new_path));
    const ConfinedEntry from = TRY(sandbox.locate(old_path, {}, renaming));
    if (is_missing(from.folder.info(from.name))) return file_not_found(old_path);
    const Path moved = from.folder.relative() / from.name;
    // Once before any folder is made for it, and once where the folders made lie.
    if (is_within(TRY(lies_at(sandbox, asked_to.parent_path(), renaming)), moved)) return into_itself();
    MadeFolders made;
    const ConfinedEntry to = TRY(
        sandbox.locate(new_path, {.create_folders = true}, {"RENAME_ERROR", "create the folder of"}, &made));
    if (is_within(to.folder.relative(), moved)) return into_itself();

    const auto renamed = from.folder.rename(from.name, to.folder, to.name);
    if (renamed) return kept(made);
    if (renamed.error().kind == IoError::Kind::AlreadyExists) {
        return workspace_failure(Conflict, "ALREADY_EXISTS", "target already exists: {}", new_path);
    }
    return fail(told(renamed.error(), old_path, renaming));
}

/// The pool job that calls `operation` with the workspace's sandbox and `arguments`.
template <class Operation, class... Arguments>
auto sandboxed(Operation operation, Arguments... arguments) {
    return [operation, ... held = std::move(arguments)] {
        return workspace_root().and_then(Sandbox::open).and_then([&](const Sandbox& sandbox) {
            return operation(sandbox, held...);
        });
    };
}

}  // namespace

WorkspaceFiles::WorkspaceFiles() : max_file_bytes_(max_file_bytes()) {}

Task<WorkspaceResult<std::vector<WorkspaceEntry>>> WorkspaceFiles::list(std::string path) const {
    return blocking(sandboxed(list_entries, std::move(path)), queue_);
}

Task<WorkspaceResult<std::string>> WorkspaceFiles::read(std::string path) const {
    return blocking(sandboxed(read_text, std::move(path), max_file_bytes_), queue_);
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
