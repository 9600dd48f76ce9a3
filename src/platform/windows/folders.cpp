// The part of "platform/files.h" that lists, adds, renames and removes the entries of folders.

#include <algorithm>
#include <thread>

#include "platform/file_primitives.h"
#include "platform/files.h"
#include "platform/windows/permissions.h"
#include "platform/windows/system_call.h"

namespace orva {

using namespace windows;
using namespace std::chrono_literals;

namespace {

/// How long a rename waits for a virus scanner or an indexer to let go of a file.
constexpr auto rename_patience = 2s;

/// Unlike `MoveFileExW`, this replaces a file that is open. Not every file system can do it.
IoResult<> rename_over_open_file(const Path& from, const std::wstring& to) {
    constexpr auto extended_rename = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    constexpr DWORD replace_with_posix_semantics = 0x3;
    struct Request {
        DWORD flags = replace_with_posix_semantics;
        HANDLE root = nullptr;
        DWORD name_bytes = 0;
        wchar_t name[UNICODE_STRING_MAX_CHARS + 1]{};
    };
    const auto request = std::make_unique<Request>();
    request->name_bytes =
        static_cast<DWORD>(to.copy(request->name, UNICODE_STRING_MAX_CHARS) * sizeof(wchar_t));

    const auto file = TRY(
        open_path(from, DELETE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
    return check(::SetFileInformationByHandle(raw(file), extended_rename, request.get(),
                                              sizeof(FILE_RENAME_INFO) + request->name_bytes));
}

bool may_be_in_use(const IoError& error) {
    return error.code == ERROR_ACCESS_DENIED || error.code == ERROR_SHARING_VIOLATION;
}

/// Removes also what is marked read-only, as Git marks its objects.
IoResult<> remove_with(decltype(::DeleteFileW)& remove, const Path& path) {
    const auto name = TRY(long_path(path));
    auto removed = check(remove(name.c_str()));
    if (removed || removed.error().code != ERROR_ACCESS_DENIED) return removed;

    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return removed;
    ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    removed = check(remove(name.c_str()));
    if (!removed) ::SetFileAttributesW(name.c_str(), attributes);
    return removed;
}

}  // namespace

IoResult<> rename_replacing(const Path& from, const Path& to) {
    const auto source = TRY(long_path(from));
    const auto target = TRY(long_path(to));
    const auto deadline = std::chrono::steady_clock::now() + rename_patience;
    for (;;) {
        // Written through, which on Windows is what makes the new name outlast a power cut.
        const auto moved = check(::MoveFileExW(source.c_str(), target.c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        if (moved || !may_be_in_use(moved.error()) || is_folder(to)) return moved;
        if (rename_over_open_file(from, target)) return {};
        if (std::chrono::steady_clock::now() > deadline) return moved;
        std::this_thread::sleep_for(1ms);
    }
}

IoResult<> flush_folder(const Path&) {
    // The system offers a folder no flush of its own: a rename that `rename_replacing` made is written
    // through.
    return {};
}

IoResult<> rename_without_replacing(const Path& from, const Path& to) {
    const auto source = TRY(long_path(from));
    const auto target = TRY(long_path(to));
    return check(::MoveFileExW(source.c_str(), target.c_str(), 0));
}

IoResult<> remove_file(const Path& path) {
    auto removed = remove_with(::DeleteFileW, path);
    if (removed || removed.error().code != ERROR_ACCESS_DENIED) return removed;
    // A link to a folder counts as a folder.
    const auto kind = TRY(link_info(path)).kind;
    if (kind == FileKind::Link) return detail::remove_empty_folder(path);
    if (kind == FileKind::Directory) removed.error().kind = IoError::Kind::IsADirectory;
    return removed;
}

IoResult<> detail::remove_empty_folder(const Path& path) {
    return remove_with(::RemoveDirectoryW, path);
}

IoResult<> create_new_folder(const Path& path, Access access) {
    const auto name = TRY(long_path(path));
    auto permissions = TRY(Permissions::of(access));
    return check(::CreateDirectoryW(name.c_str(), permissions.attributes()));
}

IoResult<std::vector<FolderEntry>> list_folder(const Path& path) {
    const auto pattern = TRY(long_path(Path(TRY(full_path(path))) / "*"));
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // The root of an empty drive has not even ".".
        if (error == ERROR_FILE_NOT_FOUND && is_folder(path)) return entries;
        return os_error(is_file(path) ? ERROR_DIRECTORY : error);
    }
    const std::unique_ptr<void, decltype(&::FindClose)> owner(search, ::FindClose);
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back({name, file_kind(found.dwFileAttributes, found.dwReserved0)});
    } while (::FindNextFileW(search, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) return last_error();
    return entries;
}

}  // namespace orva
