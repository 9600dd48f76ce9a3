// Describing, reading and writing files. What changes a folder's entries is in folders.cpp.

#include "platform/files.h"

#include <algorithm>
#include <thread>
#include <tuple>

#include "platform/file_primitives.h"
#include "platform/windows/permissions.h"
#include "platform/windows/system_call.h"

namespace orva {

using namespace windows;

namespace {

/// One call moves at most what a `DWORD` counts.
DWORD one_transfer(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
}

IoResult<FileInfo> info_of(const NativeHandle& file) {
    if (::GetFileType(raw(file)) != FILE_TYPE_DISK) return FileInfo{};
    BY_HANDLE_FILE_INFORMATION facts{};
    TRY(check(::GetFileInformationByHandle(raw(file), &facts)));
    FILE_ATTRIBUTE_TAG_INFO reparse{};
    if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        TRY(check(::GetFileInformationByHandleEx(raw(file), FileAttributeTagInfo, &reparse, sizeof reparse)));
    }
    return FileInfo{.kind = file_kind(facts.dwFileAttributes, reparse.ReparseTag),
                    .size = std::uint64_t{facts.nFileSizeHigh} << 32 | facts.nFileSizeLow,
                    .modified = time_of(facts.ftLastWriteTime),
                    .id = std::uint64_t{facts.nFileIndexHigh} << 32 | facts.nFileIndexLow};
}

/// Opens a file or a folder without asking for its content.
IoResult<NativeHandle> open_to_examine(const Path& path, DWORD flags = 0) {
    return open_path(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags);
}

/// Refuses pipes and devices, which would keep us waiting: "CON" names the console in every folder.
IoResult<NativeHandle> open_content(const Path& path, DWORD access, DWORD disposition,
                                    SECURITY_ATTRIBUTES* security = nullptr) {
    // Otherwise a dangling link would be followed, and its target created.
    const DWORD flags = disposition == CREATE_NEW ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    auto file = open_path(path, access, disposition, flags, security);
    if (!file && is_folder(path)) {
        // The system only says that access is denied.
        file.error().kind =
            disposition == CREATE_NEW ? IoError::Kind::AlreadyExists : IoError::Kind::IsADirectory;
    }
    if (file && ::GetFileType(raw(*file)) != FILE_TYPE_DISK) {
        return fail(IoError{IoError::Kind::InvalidInput, "the path names a device, not a file"});
    }
    return file;
}

IoResult<NativeHandle> open_new(const Path& path, Permissions permissions) {
    return open_content(path, GENERIC_WRITE, CREATE_NEW, permissions.attributes());
}

IoResult<> write_all(const NativeHandle& file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        TRY(check(::WriteFile(raw(file), bytes.data(), one_transfer(bytes.size()), &written, nullptr)));
        bytes.remove_prefix(written);
    }
    return {};
}

/// For a file that may also be written anywhere: each write goes to its end, as if it were opened to append.
IoResult<> write_at_end(const NativeHandle& file, std::string_view bytes) {
    while (!bytes.empty()) {
        OVERLAPPED end{};
        end.Offset = end.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        TRY(check(::WriteFile(raw(file), bytes.data(), one_transfer(bytes.size()), &written, &end)));
        bytes.remove_prefix(written);
    }
    return {};
}

/// Waits, for up to `turn_patience`, until no other appender through `append_to_own_file` holds the file. The
/// lock is on a byte that no file reaches, since a lock on Windows keeps the bytes that it covers from every
/// other handle; closing the file lets it go.
IoResult<> take_turn_to_append(const NativeHandle& file) {
    const auto deadline = std::chrono::steady_clock::now() + detail::turn_patience;
    for (;;) {
        OVERLAPPED beyond_every_end{};
        beyond_every_end.Offset = 0xFFFFFFFE;
        beyond_every_end.OffsetHigh = 0x7FFFFFFF;
        const auto locked = check(::LockFileEx(raw(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                                               0, 1, 0, &beyond_every_end));
        if (locked || locked.error().code != ERROR_LOCK_VIOLATION) return locked;
        if (std::chrono::steady_clock::now() > deadline) return fail(detail::turn_not_given());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

IoResult<FileInfo> file_info(const Path& path) {
    auto info = open_to_examine(path).and_then(info_of);
    if (info || info.error().code != ERROR_CANT_ACCESS_FILE) return info;
    // The alias of a program from the Store can be started, but not followed.
    const auto itself = link_info(path);
    return itself && itself->kind != FileKind::Link ? itself : info;
}

IoResult<FileInfo> link_info(const Path& path) {
    return open_to_examine(path, FILE_FLAG_OPEN_REPARSE_POINT).and_then(info_of);
}

IoResult<PrivateDestination> PrivateDestination::open(const Path& path) {
    return PrivateDestination(path, {}, false);
}

IoResult<> PrivateDestination::write(std::string_view bytes) const {
    return write_file_atomically(path_, bytes, {.access = Access::Private});
}

IoResult<std::string> read_text_from(const Path& path, std::size_t limit) {
    return read_text_file(path, limit);
}

bool belongs_to_this_user(const Path& path) {
    const auto file = open_path(path, READ_CONTROL, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    return file && owned_by_this_user(*file);
}

IoResult<FileInfo> windows::handle_info(const NativeHandle& file) {
    return info_of(file);
}

IoResult<Path> windows::final_path(const NativeHandle& file) {
    return text_from([&](wchar_t* buffer, DWORD size) {
               return ::GetFinalPathNameByHandleW(raw(file), buffer, size, VOLUME_NAME_DOS);
           })
        .map(unmarked_path);
}

IoResult<Path> canonical_path(const Path& path) {
    return final_path(TRY(open_to_examine(path)));
}

IoResult<FileReader> FileReader::open(const Path& path) {
    return FileReader(TRY(open_content(path, GENERIC_READ, OPEN_EXISTING)));
}

IoResult<FileReader> FileReader::open_own(const Path& path) {
    NativeHandle file =
        TRY(open_path(path, GENERIC_READ | READ_CONTROL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
    const auto info = TRY(info_of(file));
    if (info.kind == FileKind::Link) return fail(IoError{IoError::Kind::InvalidInput, "the path is a link"});
    if (info.kind != FileKind::File)
        return fail(IoError{IoError::Kind::InvalidInput, "the path names no file"});
    if (!owned_by_this_user(file)) {
        return fail(IoError{IoError::Kind::PermissionDenied, "the file belongs to another user"});
    }
    return FileReader(std::move(file));
}

IoResult<FileInfo> FileReader::info() const {
    return info_of(handle_);
}

IoResult<std::size_t> detail::read_some(const NativeHandle& file, std::uint64_t offset,
                                        std::span<char> room) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read = ::ReadFile(raw(file), room.data(), one_transfer(room.size()), &got, &position);
    if (!read && ::GetLastError() != ERROR_HANDLE_EOF) return last_error();
    return got;
}

IoResult<> write_file(const Path& path, std::string_view bytes) {
    // `CREATE_ALWAYS` would refuse a hidden file.
    const auto file = TRY(open_content(path, GENERIC_WRITE, OPEN_ALWAYS));
    TRY(check(::SetEndOfFile(raw(file))));
    return write_all(file, bytes);
}

IoResult<> append_to_file(const Path& path, std::string_view bytes) {
    return write_all(TRY(open_content(path, append_only, OPEN_ALWAYS)), bytes);
}

IoResult<> append_to_own_file(const Path& path, std::string_view bytes) {
    // The right to write anywhere, which the writes do not use, lets a failed one be taken back.
    const auto file = TRY(open_path(path, append_only | FILE_WRITE_DATA | READ_CONTROL, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT));
    const auto info = TRY(info_of(file));
    if (info.kind == FileKind::Link) return fail(IoError{IoError::Kind::InvalidInput, "the path is a link"});
    if (info.kind != FileKind::File) {
        return fail(IoError{IoError::Kind::InvalidInput, "the path names a device, not a file"});
    }
    if (!owned_by_this_user(file)) {
        return fail(IoError{IoError::Kind::PermissionDenied, "the file belongs to another user"});
    }
    // Appenders take turns, so that nobody else's bytes follow the size noted here until these are whole.
    TRY(take_turn_to_append(file));
    const auto size = TRY(info_of(file)).size;
    auto appended = write_at_end(file, bytes);
    if (!appended) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        ::SetFileInformationByHandle(raw(file), FileEndOfFileInfo, &end, sizeof end);
    }
    return appended;
}

IoResult<> create_new_file(const Path& path, std::string_view bytes, Access access) {
    IoResult<> written;
    {
        const auto file = TRY(open_new(path, TRY(Permissions::of(access))));
        written = write_all(file, bytes);
    }
    // Only once closed can it be removed.
    if (!written) std::ignore = remove_file(path);
    return written;
}

void keep_private_below(const Path&) {}

std::size_t make_tree_private(const Path&) {
    return 0;
}

IoResult<FileLock> FileLock::acquire(const Path& path) {
    NativeHandle file = TRY(open_content(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    OVERLAPPED start{};
    TRY(check(::LockFileEx(raw(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &start)));
    return FileLock(std::move(file));
}

IoResult<> make_file_private(const Path& path) {
    const auto name = TRY(long_path(path));
    auto permissions = TRY(Permissions::of(Access::Private));
    return check(::SetFileSecurityW(name.c_str(),
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    permissions.attributes()->lpSecurityDescriptor));
}

IoResult<NativeHandle> detail::write_replacement(const Path& temporary, std::string_view bytes, Access access,
                                                 const Path& replaced) {
    auto permissions = access == Access::Default ? Permissions::of_file(replaced) : std::nullopt;
    if (!permissions) permissions = TRY(Permissions::of(access));
    NativeHandle file = TRY(open_new(temporary, *std::move(permissions)));
    TRY(write_all(file, bytes));
    TRY(check(::FlushFileBuffers(raw(file))));
    return file;
}

IoResult<bool> detail::remove_if_abandoned(const Path& temporary) {
    // Shared with nobody, so that it cannot be opened while its writer holds it; removed when closed.
    const auto name = TRY(long_path(temporary));
    const auto opened = own(::CreateFileW(name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened &&
        (opened.error().code == ERROR_SHARING_VIOLATION || opened.error().code == ERROR_FILE_NOT_FOUND)) {
        return false;
    }
    return opened.map([](const NativeHandle&) { return true; });
}

}  // namespace orva
