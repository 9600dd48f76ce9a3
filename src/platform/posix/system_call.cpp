#include "platform/posix/system_call.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/path.h"

namespace orva {
namespace {

IoError::Kind kind_of(int code) {
    using enum IoError::Kind;
    switch (code) {
    case ENOENT: return NotFound;
    case EACCES:
    case EPERM: return PermissionDenied;
    case EEXIST: return AlreadyExists;
    case ENOTDIR: return NotADirectory;
    case EISDIR: return IsADirectory;
    case ENOTEMPTY: return DirectoryNotEmpty;
    case EINVAL:
    case ENAMETOOLONG: return InvalidInput;
    case EFBIG: return TooLarge;
    case EADDRNOTAVAIL: return AddressUnavailable;
    default: return Other;
    }
}

}  // namespace

IoError IoError::from_os(int code) {
    return {kind_of(code), std::generic_category().message(code), code};
}

NativeHandle::~NativeHandle() {
    if (*this) ::close(posix::descriptor(*this));
}

IoResult<const char*> posix::c_string(const std::string& text) {
    if (text.find('\0') == std::string::npos) return text.c_str();
    return fail(IoError{IoError::Kind::InvalidInput, "nul byte found in provided data"});
}

IoResult<const char*> posix::c_path(const Path& path) {
    return c_string(path.native()).map_error([](IoError error) {
        error.message = "file name contained an unexpected NUL byte";
        return error;
    });
}

namespace {

/// Absolute and without "." or "..", so that a folder's path begins every path below it.
std::optional<Path> normal_path(const Path& path) {
    std::error_code error;
    Path normal = std::filesystem::absolute(path, error).lexically_normal();
    if (error) return std::nullopt;
    if (normal.filename().empty()) normal = normal.parent_path();
    return normal;
}

/// Written at start-up alone, before other threads exist.
std::vector<Path>& private_folders() {
    static std::vector<Path> folders;
    return folders;
}

}  // namespace

void keep_private_below(const Path& folder) {
    if (auto normal = normal_path(folder)) private_folders().push_back(*std::move(normal));
}

bool posix::is_kept_private(const Path& path) {
    if (private_folders().empty()) return false;
    const auto normal = normal_path(path);
    return normal && std::ranges::any_of(private_folders(),
                                         [&](const Path& folder) { return is_within(*normal, folder); });
}

IoResult<NativeHandle> posix::open_file(const Path& path, int flags, mode_t mode) {
    const char* name = TRY(c_path(path));
    if ((flags & O_CREAT) != 0 && is_kept_private(path)) mode &= 0700;
    const int opened =
        uninterrupted([&] { return ::open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode); });
    TRY(check(opened));
    return NativeHandle(opened);
}

}  // namespace orva
