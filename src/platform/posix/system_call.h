#pragma once

// The conventions of POSIX calls, turned into those of this code.

#include <cerrno>
#include <string>

#include <sys/types.h>

#include "platform/io_error.h"
#include "platform/native_handle.h"
#include "platform/path.h"

namespace orva::posix {

inline auto last_error() {
    return fail(IoError::from_os(errno));
}

/// The outcome of a call that answers -1 and sets `errno`.
inline IoResult<> check(ssize_t answer) {
    if (answer < 0) return last_error();
    return {};
}

/// Repeats a call for as long as a signal interrupts it.
template <class Call>
auto uninterrupted(Call call) {
    for (;;) {
        const auto answer = call();
        if (answer >= 0 || errno != EINTR) return answer;
    }
}

inline int descriptor(const NativeHandle& handle) {
    return static_cast<int>(handle.get());
}

/// Refuses a text with a NUL, where the system would silently cut it.
IoResult<const char*> c_string(const std::string& text);
IoResult<const char*> c_path(const Path& path);

/// Notes the descriptors that this program was started with, the only ones that a `PrivateDestination`
/// writes to by their names. For the start of the program, before it opens anything.
void remember_inherited_descriptors();

/// The name of what `held` holds, which "/proc/self/fd/N" leads to.
IoResult<Path> name_of_descriptor(int held);

/// Whether `path` is at or below a folder that `keep_private_below` named. A path through a descriptor of
/// this program's ("/proc/self/fd/N/name") is judged by where that descriptor lies.
bool is_kept_private(const Path& path);

/// `open` that no child inherits and that never waits for the other end of a named pipe. A file that it
/// creates where `is_kept_private` holds is open to this user alone.
IoResult<NativeHandle> open_file(const Path& path, int flags, mode_t mode = 0666);

}  // namespace orva::posix
