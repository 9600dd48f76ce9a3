#include "platform/posix/system_call.h"

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/path.h"
#include "support/text.h"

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

IoResult<Path> posix::name_of_descriptor(int held) {
    const std::string name = fmt::format("/proc/self/fd/{}", held);
    std::array<char, PATH_MAX> where{};
    const auto length = ::readlink(name.c_str(), where.data(), where.size());
    // The descriptor is open: only a missing /proc leaves its name missing.
    if (length < 0 && errno == ENOENT) {
        return fail(IoError{IoError::Kind::Other, "/proc is not mounted, and files are reached through it"});
    }
    TRY(check(length));
    return Path(std::string(where.data(), static_cast<std::size_t>(length)));
}

IoResult<const char*> posix::c_path(const Path& path) {
    return c_string(path.native()).map_error([](IoError error) {
        error.message = "file name contained an unexpected NUL byte";
        return error;
    });
}

namespace {

/// `path`, but from where the descriptor lies when it goes through one ("/proc/self/fd/N/name").
Path through_descriptor(Path path) {
    static const Path descriptors = "/proc/self/fd";
    if (!is_within(path, descriptors)) return path;
    auto name = std::next(path.begin(), std::distance(descriptors.begin(), descriptors.end()));
    const auto held = name == path.end() ? std::nullopt : parse_integer<int>(name->native());
    if (!held) return path;
    auto where = posix::name_of_descriptor(*held);
    if (!where || !where->is_absolute()) return path;
    while (++name != path.end()) *where /= *name;
    return *std::move(where);
}

/// Absolute and without "." or "..", so that a folder's path begins every path below it.
std::optional<Path> normal_path(const Path& path) {
    std::error_code error;
    Path normal = through_descriptor(std::filesystem::absolute(path, error).lexically_normal());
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
