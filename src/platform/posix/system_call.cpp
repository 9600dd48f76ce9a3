#include "platform/posix/system_call.h"

#include <system_error>

#include <fcntl.h>
#include <unistd.h>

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
    case EINVAL: return InvalidInput;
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

IoResult<NativeHandle> posix::open_file(const Path& path, int flags, mode_t mode) {
    const char* name = TRY(c_path(path));
    const int opened =
        uninterrupted([&] { return ::open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode); });
    TRY(check(opened));
    return NativeHandle(opened);
}

}  // namespace orva
