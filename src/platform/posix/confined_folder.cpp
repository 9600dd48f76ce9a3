#include "platform/confined_folder.h"

#include <fcntl.h>

#include "platform/posix/system_call.h"

namespace orva {

using namespace posix;

// A descriptor opened with O_PATH holds the very file or folder, and the kernel names it as
// "/proc/self/fd/N": the calls below reach it through that name, and what lies in a folder through
// "/proc/self/fd/N/name", which no rename of the folder or above it can turn elsewhere.
IoResult<ConfinedFolder::Held> ConfinedFolder::hold(const Path& path, bool follow) {
    Held held{.handle = TRY(open_file(path, O_PATH | (follow ? 0 : O_NOFOLLOW)))};
    held.where = TRY(name_of_descriptor(descriptor(held.handle)));
    return held;
}

IoResult<Path> ConfinedFolder::name_of(const Held& held) {
    return Path(fmt::format("/proc/self/fd/{}", descriptor(held.handle)));
}

IoResult<FileInfo> ConfinedFolder::info_of(const Held& held) {
    // Following the kernel's name leads to what was opened, also when that is a link.
    return file_info(TRY(name_of(held)));
}

}  // namespace orva
