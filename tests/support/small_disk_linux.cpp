/*
 * Mounts a tmpfs in a mount namespace of the calling thread; a failed step throws with the
 * system's reason.
 */
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sched.h>
#include <sys/mount.h>

#include "platform/files.h"
#include "tests/support/small_disk.h"

namespace orva::test {
namespace {

void must_succeed(int result, std::string_view what) {
    if (result != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

SmallDisk::SmallDisk(Path folder, std::string_view size) : folder_(std::move(folder)) {
    if (!create_folders(folder_)) throw std::runtime_error("cannot make " + to_utf8(folder_));
    must_succeed(unshare(CLONE_NEWNS), "unshare");
    // Must come before the tmpfs: while mounts are shared, the new one would spread to the
    // namespace that the thread left.
    must_succeed(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), "mount /");
    must_succeed(mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + std::string(size)).c_str()),
                 "mount tmpfs");
}

SmallDisk::~SmallDisk() {
    // Detaching works even while files on the disk are open.
    umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace orva::test
