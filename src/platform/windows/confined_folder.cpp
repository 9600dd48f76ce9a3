#include "platform/confined_folder.h"

#include "platform/file_primitives.h"
#include "platform/windows/system_call.h"

namespace orva {

using namespace windows;

namespace {

/// Whether `where`, the final path of what opening `path` reached, is the entry `path` itself, whose name
/// Windows takes in any letter case. Not every link is marked as one: Wine follows a link to a file as if it
/// were the file, and only where that file lies tells.
bool is_entry_itself(const Path& where, const Path& path) {
    return where.parent_path() == path.parent_path() &&
           ::CompareStringOrdinal(where.filename().c_str(), -1, path.filename().c_str(), -1, TRUE) ==
               CSTR_EQUAL;
}

struct Examined {
    FileInfo info;
    /// What the system reached lies elsewhere, and so it followed a link that bears no mark of one. It acts
    /// on what that leads to also when it is asked to remove or move the link.
    bool unmarked_link = false;
};

IoResult<Examined> examine(const Path& path) {
    const auto entry =
        TRY(open_path(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    Examined examined{.info = TRY(handle_info(entry))};
    const FileKind kind = examined.info.kind;
    if (kind != FileKind::Link && kind != FileKind::Other) {
        examined.unmarked_link = !is_entry_itself(TRY(final_path(entry)), path);
    }
    return examined;
}

}  // namespace

// What is held is opened without FILE_SHARE_DELETE, so that nobody renames or removes it meanwhile: the
// name of a folder that is held with all the folders above it leads to that folder alone.
IoResult<ConfinedFolder::Held> ConfinedFolder::hold(const Path& path, bool follow) {
    const auto name = TRY(long_path(path));
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    Held held{.handle = TRY(own(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, flags, nullptr)))};
    if (::GetFileType(raw(held.handle)) != FILE_TYPE_DISK) {
        return fail(IoError{IoError::Kind::InvalidInput, "the path names a device, not a file"});
    }
    held.where = TRY(final_path(held.handle));
    // What was opened for the entry itself and lies elsewhere is what a link led to.
    if (!follow && !is_entry_itself(held.where, path)) {
        return fail(IoError{IoError::Kind::LeadsOutside, "the path leads out of its folder"});
    }
    return held;
}

IoResult<Path> ConfinedFolder::name_of(const Held& held) {
    return held.where;
}

IoResult<FileInfo> ConfinedFolder::info_of(const Held& held) {
    return link_info(held.where);
}

IoResult<FileInfo> ConfinedFolder::entry_info(const Path& path) {
    auto [info, unmarked_link] = TRY(examine(path));
    // Then it is followed as a link, and what it leads to judged by where that lies.
    if (unmarked_link) info.kind = FileKind::Link;
    return info;
}

IoResult<> ConfinedFolder::movable(const Path& path) {
    if (TRY(examine(path)).unmarked_link) {
        return fail(
            IoError{IoError::Kind::InvalidInput,
                    "the system takes this link for what it leads to, and would remove or move that"});
    }
    return {};
}

// Each folder on the way down is held, and let go of before its removal: Windows removes nothing that is
// held. The way down is kept here rather than on the stack, which a deep tree would exhaust.
IoResult<> ConfinedFolder::remove_tree(const Path& name) const {
    const auto remove_one = [](const Path& path) -> IoResult<> {
        TRY(movable(path));
        return remove_file(path);
    };
    if (TRY(info(name)).kind != FileKind::Directory) return remove_one(TRY(path_of(name)));
    struct Level {
        Path name;  ///< In the folder above.
        ConfinedFolder folder;
        std::vector<FolderEntry> left;
    };
    // Goes through the tree depth first: `each_file` gets every entry that is no folder, `each_folder` every
    // folder once all in it has been gone through, with the folder above it and whether it is the top one.
    const auto walk = [&](const auto& each_file, const auto& each_folder) -> IoResult<> {
        std::vector<Level> levels;
        const auto enter = [&levels](const ConfinedFolder& above, Path entered) -> IoResult<> {
            ConfinedFolder folder = TRY(above.folder(entered));
            auto entries = TRY(folder.list());
            levels.push_back({std::move(entered), std::move(folder), std::move(entries)});
            return {};
        };
        TRY(enter(*this, name));
        while (!levels.empty()) {
            if (levels.back().left.empty()) {
                const Path done = std::move(levels.back().name);
                levels.pop_back();
                TRY(each_folder(levels.empty() ? *this : levels.back().folder, done, levels.empty()));
                continue;
            }
            const FolderEntry entry = std::move(levels.back().left.back());
            levels.back().left.pop_back();
            const ConfinedFolder above = levels.back().folder;
            auto done = entry.kind == FileKind::Directory ? enter(above, entry.name)
                                                          : each_file(TRY(above.path_of(entry.name)));
            if (!done && !done.error().not_found()) return done;
        }
        return {};
    };
    // A folder that holds a link which cannot be removed is refused before anything in it goes, since the
    // removal would otherwise stop halfway.
    TRY(walk(movable, [](const ConfinedFolder&, const Path&, bool) -> IoResult<> { return {}; }));
    return walk(remove_one, [](const ConfinedFolder& above, const Path& done, bool top) -> IoResult<> {
        const auto removed = detail::remove_empty_folder(TRY(above.path_of(done)));
        if (!removed && (top || !removed.error().not_found())) return removed;
        return {};
    });
}

}  // namespace orva
