#pragma once

// The conventions of Windows calls, turned into those of this code.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "platform/files.h"
#include "platform/io_error.h"
#include "platform/native_handle.h"
#include "platform/path.h"

namespace orva::windows {

inline auto os_error(DWORD code) {
    return fail(IoError::from_os(static_cast<int>(code)));
}

inline auto last_error() {
    return os_error(::GetLastError());
}

/// The outcome of a call that answers false and sets the last error.
inline IoResult<> check(BOOL succeeded) {
    if (!succeeded) return last_error();
    return {};
}

/// Takes the answer of a call that opens something, whichever of the two marks of failure it uses.
inline IoResult<NativeHandle> own(HANDLE opened) {
    if (opened == nullptr || opened == INVALID_HANDLE_VALUE) return last_error();
    return NativeHandle(reinterpret_cast<std::intptr_t>(opened));
}

inline HANDLE raw(const NativeHandle& handle) {
    return reinterpret_cast<HANDLE>(handle.get());
}

/// Owns memory that a call took from the local heap.
template <class T>
using LocalMemory = std::unique_ptr<T, decltype([](void* memory) { ::LocalFree(memory); })>;

/// In both directions, what is not Unicode becomes U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

/// Refuses a text with a NUL, where the system would silently cut it.
IoResult<std::wstring> wide_string(std::string_view utf8);

/// The text that `call(buffer, size)` writes. The call answers the text's length, or `size` or more when
/// there is too little room.
template <class Call>
IoResult<std::wstring> text_from(Call call) {
    for (std::wstring text(MAX_PATH, L'\0');; text.resize(2 * text.size())) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0 && ::GetLastError() != ERROR_SUCCESS) return last_error();
        if (length < text.size()) return text.substr(0, length);
    }
}

/// Every variable of the process, as "NAME=value".
std::vector<std::wstring> environment_entries();

/// `path` as the system reads it: absolute, with backslashes, and without "." and "..". Refuses a NUL.
IoResult<std::wstring> full_path(const Path& path);

/// `full_path`, marked where need be so that the limit of 260 characters does not apply.
IoResult<std::wstring> long_path(const Path& path);

/// Takes that mark off again: neither people nor most programs can read it.
Path unmarked_path(std::wstring_view path);

/// `CreateFileW` that no child inherits, and that leaves others free to read, write, rename and remove.
IoResult<NativeHandle> open_path(const Path& path, DWORD access, DWORD disposition, DWORD flags = 0,
                                 SECURITY_ATTRIBUTES* security = nullptr);

/// The access with which every write goes to the file's end.
inline constexpr DWORD append_only = FILE_GENERIC_WRITE & ~FILE_WRITE_DATA;

/// Symbolic links and junctions are links. Other reparse points, such as files kept in a cloud, are not.
FileKind file_kind(DWORD attributes, DWORD reparse_tag);

/// Describes what `file` holds, a link itself when it was opened as one; a device or pipe as `Other`.
IoResult<FileInfo> handle_info(const NativeHandle& file);

/// Where what `file` holds lies, without the mark of a long path.
IoResult<Path> final_path(const NativeHandle& file);

/// In steps of 100 nanoseconds.
inline std::uint64_t ticks_of(const FILETIME& time) {
    return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

std::chrono::system_clock::time_point time_of(const FILETIME& time);

}  // namespace orva::windows
