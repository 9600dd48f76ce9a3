#include "platform/confined_folder.h"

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

}  // namespace orva
