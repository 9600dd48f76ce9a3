#include "platform/confined_folder.h"

#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

IoResult<FileInfo> ConfinedFolder::entry_info(const Path& path) {
    return link_info(path);
}

IoResult<> ConfinedFolder::movable(const Path&) {
    return {};
}

namespace {

using Status = struct stat;

/// Tells a folder from any other, wherever it lies.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const Identity&) const = default;
};

IoResult<Status> status_of(int folder, const char* name) {
    Status status{};
    TRY(check(::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0))));
    return status;
}

IoResult<Identity> identity_of(const NativeHandle& folder) {
    const Status status = TRY(status_of(descriptor(folder), ""));
    return Identity{status.st_dev, status.st_ino};
}

IoResult<NativeHandle> open_folder(int above, const char* name) {
    const int opened =
        uninterrupted([&] { return ::openat(above, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    TRY(check(opened));
    return NativeHandle(opened);
}

/// Fails unless `done` succeeded or found nothing to act on.
IoResult<> unless_gone(int done) {
    if (done != 0 && errno != ENOENT) return last_error();
    return {};
}

/// A folder on the way down, with what is left to do in it.
struct Level {
    std::string name;  ///< In the folder above.
    Identity identity;
    std::vector<std::string> folders;  ///< Still to be emptied and removed.
};

/// Removes what `folder` holds but its folders, and tells which those are.
IoResult<std::vector<std::string>> remove_all_but_folders(const NativeHandle& folder) {
    NativeHandle reading = TRY(open_folder(descriptor(folder), "."));
    const std::unique_ptr<DIR, decltype(&::closedir)> listing(::fdopendir(descriptor(reading)), ::closedir);
    if (!listing) return last_error();
    reading.release();  // The listing closes it.
    std::vector<std::string> folders;
    for (errno = 0; const dirent* entry = ::readdir(listing.get()); errno = 0) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            const auto status = status_of(descriptor(folder), entry->d_name);
            is_folder = status && S_ISDIR(status->st_mode);
        }
        if (is_folder) {
            folders.emplace_back(name);
        } else {
            TRY(unless_gone(::unlinkat(descriptor(folder), entry->d_name, 0)));
        }
    }
    if (errno != 0) return last_error();
    return folders;
}

}  // namespace

// Only the folder being emptied is open besides the held one, so that no depth uses up the descriptors,
// and the way down is kept here rather than on the stack. The way back up goes through "..", which must
// be the very folder that was come down from: one moved away meanwhile stops the removal there.
IoResult<> ConfinedFolder::remove_tree(const Path& name) const {
    TRY(entry_path(name));
    const int held = descriptor(held_->handle);
    const std::string& top = name.native();
    if (!S_ISDIR(TRY(status_of(held, top.c_str())).st_mode)) return check(::unlinkat(held, top.c_str(), 0));

    NativeHandle folder = TRY(open_folder(held, top.c_str()));
    std::vector<Level> levels{{top, TRY(identity_of(folder)), TRY(remove_all_but_folders(folder))}};
    for (;;) {
        if (!levels.back().folders.empty()) {
            std::string next = std::move(levels.back().folders.back());
            levels.back().folders.pop_back();
            auto inner = open_folder(descriptor(folder), next.c_str());
            if (!inner && inner.error().not_found()) continue;
            folder = TRY(std::move(inner));
            levels.push_back(
                {std::move(next), TRY(identity_of(folder)), TRY(remove_all_but_folders(folder))});
            continue;
        }
        const std::string done = std::move(levels.back().name);
        levels.pop_back();
        if (levels.empty()) break;
        folder = TRY(open_folder(descriptor(folder), ".."));
        if (TRY(identity_of(folder)) != levels.back().identity) {
            return fail(IoError{IoError::Kind::LeadsOutside, "a folder was moved away while it was removed"});
        }
        TRY(unless_gone(::unlinkat(descriptor(folder), done.c_str(), AT_REMOVEDIR)));
    }
    folder = {};
    return check(::unlinkat(held, top.c_str(), AT_REMOVEDIR));
}

}  // namespace orva
