#include "platform/confined_folder.h"

#include "platform/file_primitives.h"
#include "platform/windows/system_call.h"

namespace orva {

using namespace windows;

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
    held.where = unmarked_path(TRY(text_from([&](wchar_t* buffer, DWORD size) {
        return ::GetFinalPathNameByHandleW(raw(held.handle), buffer, size, VOLUME_NAME_DOS);
    })));
    return held;
}

IoResult<Path> ConfinedFolder::name_of(const Held& held) {
    return held.where;
}

IoResult<FileInfo> ConfinedFolder::info_of(const Held& held) {
    return link_info(held.where);
}

// Each folder on the way down is held, and let go of before its removal: Windows removes nothing that is
// held. The way down is kept here rather than on the stack, which a deep tree would exhaust.
IoResult<> ConfinedFolder::remove_tree(const Path& name) const {
    if (TRY(info(name)).kind != FileKind::Directory) return remove_file(TRY(path_of(name)));
    struct Level {
        Path name;  ///< In the folder above.
        ConfinedFolder folder;
        std::vector<FolderEntry> left;
    };
    std::vector<Level> levels;
    const auto enter = [&levels](const ConfinedFolder& above, Path name) -> IoResult<> {
        ConfinedFolder folder = TRY(above.folder(name));
        auto entries = TRY(folder.list());
        levels.push_back({std::move(name), std::move(folder), std::move(entries)});
        return {};
    };
    TRY(enter(*this, name));
    while (!levels.empty()) {
        if (levels.back().left.empty()) {
            const Path done = std::move(levels.back().name);
            levels.pop_back();
            const ConfinedFolder& above = levels.empty() ? *this : levels.back().folder;
            const auto removed = detail::remove_empty_folder(TRY(above.path_of(done)));
            if (!removed && (levels.empty() || !removed.error().not_found())) return removed;
            continue;
        }
        const FolderEntry entry = std::move(levels.back().left.back());
        levels.back().left.pop_back();
        const ConfinedFolder above = levels.back().folder;
        auto removed = entry.kind == FileKind::Directory ? enter(above, entry.name)
                                                         : remove_file(TRY(above.path_of(entry.name)));
        if (!removed && !removed.error().not_found()) return removed;
    }
    return {};
}

}  // namespace orva
