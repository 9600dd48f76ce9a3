#include "platform/windows/system_call.h"

#include <algorithm>

#include "support/text.h"

namespace orva {
namespace {

constexpr std::wstring_view long_mark = LR"(\\?\)";
constexpr std::wstring_view long_network_mark = LR"(\\?\UNC\)";
constexpr std::wstring_view device_mark = LR"(\\.\)";
constexpr std::wstring_view network_mark = LR"(\\)";

IoError::Kind kind_of(int code) {
    using enum IoError::Kind;
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return NotFound;
    case ERROR_ACCESS_DENIED:
    case WSAEACCES: return PermissionDenied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return AlreadyExists;
    case ERROR_DIRECTORY: return NotADirectory;
    case ERROR_DIR_NOT_EMPTY: return DirectoryNotEmpty;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER: return InvalidInput;
    case ERROR_FILE_TOO_LARGE: return TooLarge;
    case WSAEADDRNOTAVAIL: return AddressUnavailable;
    default: return Other;
    }
}

/// In the user's language.
std::string message_of(int code) {
    const auto message = windows::text_from([&](wchar_t* buffer, DWORD size) {
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                              nullptr, static_cast<DWORD>(code), 0, buffer, size, nullptr);
        if (length > 0) return length;
        const bool lacks_room = ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
        ::SetLastError(ERROR_SUCCESS);
        return lacks_room ? size : 0;
    });
    const std::string text = windows::narrow(message.value_or(L""));
    return text.empty() ? "Unknown error" : std::string(trim_end(text));
}

}  // namespace

IoError IoError::from_os(int code) {
    return {kind_of(code), message_of(code), code};
}

NativeHandle::~NativeHandle() {
    if (*this) ::CloseHandle(windows::raw(*this));
}

std::wstring windows::widen(std::string_view utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                      static_cast<int>(wide.size())));
    return wide;
}

std::string windows::narrow(std::wstring_view wide) {
    std::string utf8(3 * wide.size(), '\0');
    utf8.resize(::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, nullptr));
    return utf8;
}

IoResult<std::wstring> windows::wide_string(std::string_view utf8) {
    if (!contains(utf8, '\0')) return widen(utf8);
    return fail(IoError{IoError::Kind::InvalidInput, "nul byte found in provided data"});
}

std::vector<std::wstring> windows::environment_entries() {
    const std::unique_ptr<wchar_t, decltype(&::FreeEnvironmentStringsW)> block(::GetEnvironmentStringsW(),
                                                                               ::FreeEnvironmentStringsW);
    std::vector<std::wstring> entries;
    for (const wchar_t* entry = block.get(); entry != nullptr && *entry != L'\0';
         entry += entries.back().size() + 1) {
        entries.emplace_back(entry);
    }
    return entries;
}

IoResult<std::wstring> windows::full_path(const Path& path) {
    if (path.empty()) return os_error(ERROR_PATH_NOT_FOUND);
    if (path.native().find(L'\0') != std::wstring::npos) {
        return fail(IoError{IoError::Kind::InvalidInput, "file name contained an unexpected NUL byte"});
    }
    return text_from(
        [&](wchar_t* buffer, DWORD size) { return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
}

IoResult<std::wstring> windows::long_path(const Path& path) {
    // A folder's path must leave room for a name of the form 8.3.
    constexpr std::size_t shortest_long_path = MAX_PATH - 12;
    auto full = TRY(full_path(path));
    if (full.size() < shortest_long_path || full.starts_with(long_mark) || full.starts_with(device_mark))
        return full;
    if (full.starts_with(network_mark)) return full.replace(0, network_mark.size(), long_network_mark);
    return full.insert(0, long_mark);
}

Path windows::unmarked_path(std::wstring_view path) {
    if (path.starts_with(long_network_mark)) {
        return std::wstring(network_mark).append(path.substr(long_network_mark.size()));
    }
    const bool names_a_drive = path.starts_with(long_mark) && path.find(L':') == long_mark.size() + 1;
    return names_a_drive ? path.substr(long_mark.size()) : path;
}

IoResult<NativeHandle> windows::open_path(const Path& path, DWORD access, DWORD disposition, DWORD flags,
                                          SECURITY_ATTRIBUTES* security) {
    const auto name = TRY(long_path(path));
    return own(::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             security, disposition, flags, nullptr));
}

FileKind windows::file_kind(DWORD attributes, DWORD reparse_tag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag))
        return FileKind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory : FileKind::File;
}

std::chrono::system_clock::time_point windows::time_of(const FILETIME& time) {
    using namespace std::chrono;
    using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
    constexpr Ticks epoch = sys_days(1601y / January / 1).time_since_epoch();
    // File systems hold dates that the clock's nanoseconds cannot.
    constexpr auto latest = duration_cast<Ticks>(system_clock::duration::max());
    const Ticks since_1601(std::min<std::uint64_t>(ticks_of(time), Ticks::max().count()));
    return system_clock::time_point(std::clamp(since_1601 + epoch, -latest, latest));
}

}  // namespace orva
