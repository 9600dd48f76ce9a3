#include "platform/files.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_primitives.h"
#include "platform/posix/system_call.h"
#include "support/text.h"

namespace orva {

using namespace posix;

namespace {

using Status = struct stat;

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::File;
    if (S_ISDIR(mode)) return FileKind::Directory;
    return S_ISLNK(mode) ? FileKind::Link : FileKind::Other;
}

FileKind kind_of(const dirent& entry, DIR* folder) {
    if (entry.d_type != DT_UNKNOWN) return kind_of(DTTOIF(entry.d_type));
    Status status{};
    const bool known = ::fstatat(::dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    return known ? kind_of(status.st_mode) : FileKind::Other;
}

FileInfo info_of(const Status& status) {
    using namespace std::chrono;
    // File systems hold dates that the clock's nanoseconds cannot.
    constexpr auto latest = duration_cast<seconds>(system_clock::duration::max()) - 1s;
    const auto modified = std::clamp(seconds(status.st_mtim.tv_sec), -latest, latest);
    return {.kind = kind_of(status.st_mode),
            .size = static_cast<std::uint64_t>(status.st_size),
            .modified = system_clock::time_point(modified + nanoseconds(status.st_mtim.tv_nsec)),
            .id = static_cast<std::uint64_t>(status.st_ino)};
}

IoResult<Status> status_of(const Path& path, int flags = 0) {
    Status status{};
    TRY(check(::fstatat(AT_FDCWD, TRY(c_path(path)), &status, flags)));
    return status;
}

/// Waits until a pipe or terminal that never blocks is ready for `events`.
IoResult<> wait_for(const NativeHandle& stream, short events) {
    pollfd ready{.fd = descriptor(stream), .events = events, .revents = 0};
    return check(uninterrupted([&] { return ::poll(&ready, 1, -1); }));
}

IoResult<> write_all(const NativeHandle& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written =
            uninterrupted([&] { return ::write(descriptor(file), bytes.data(), bytes.size()); });
        if (written < 0 && errno == EAGAIN) {
            TRY(wait_for(file, POLLOUT));
            continue;
        }
        TRY(check(written));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

IoResult<NativeHandle> open_new(const Path& path, Access access) {
    return open_file(path, O_WRONLY | O_CREAT | O_EXCL, access == Access::Private ? 0600 : 0666);
}

/// Waits for the lock that every holder of `file` takes through this, released when it is closed, for up to
/// `turn_patience`.
IoResult<> lock_whole(const NativeHandle& file) {
    const auto deadline = std::chrono::steady_clock::now() + detail::turn_patience;
    while (::flock(descriptor(file), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return last_error();
        if (std::chrono::steady_clock::now() > deadline) return fail(detail::turn_not_given());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

/// `open_new`, locked for as long as it is open, which tells `remove_if_abandoned` that its writer lives. A
/// start that took the lock in between the two steps has removed it; then it is created anew.
IoResult<NativeHandle> open_new_held(const Path& path, Access access) {
    for (;;) {
        NativeHandle file = TRY(open_new(path, access));
        TRY(lock_whole(file));
        Status status{};
        TRY(check(::fstat(descriptor(file), &status)));
        if (status.st_nlink > 0) return file;
    }
}

bool is_stream(mode_t mode) {
    return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode);
}

/// The device that takes in everything and keeps nothing, and the terminal that every program that opens it
/// finds its own there.
bool is_everybodys_device(const Status& status) {
    return S_ISCHR(status.st_mode) &&
           std::ranges::any_of(std::array{"/dev/null", "/dev/tty"}, [&](const char* shared) {
               Status device{};
               return ::stat(shared, &device) == 0 && S_ISCHR(device.st_mode) &&
                      device.st_rdev == status.st_rdev;
           });
}

/// The descriptor that `path`, as written, names: "/dev/stdout", "/dev/fd/3" or "/proc/self/fd/3"; -1 for
/// another name in those folders.
std::optional<int> descriptor_named(const Path& path) {
    // Relative to the working folder, as "fd/3" in /dev.
    std::error_code unknown;
    const std::string name = std::filesystem::absolute(path, unknown).lexically_normal().string();
    constexpr std::array standard{"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    if (const auto found = std::ranges::find(standard, name); found != standard.end()) {
        return static_cast<int>(found - standard.begin());
    }
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (name.starts_with(folder)) {
            return parse_integer<int>(std::string_view(name).substr(folder.size())).value_or(-1);
        }
    }
    return std::nullopt;
}

/// Written at start-up alone, before other threads exist.
std::vector<int>& inherited_descriptors() {
    static std::vector<int> descriptors;
    return descriptors;
}

bool is_same_file(int descriptor, int other) {
    Status status{};
    Status other_status{};
    return ::fstat(descriptor, &status) == 0 && ::fstat(other, &other_status) == 0 &&
           status.st_dev == other_status.st_dev && status.st_ino == other_status.st_ino;
}

/// Up to `room.size()` bytes from where the stream stands; none at its end.
IoResult<std::size_t> read_on(const NativeHandle& stream, std::span<char> room) {
    for (;;) {
        const auto got = uninterrupted([&] { return ::read(descriptor(stream), room.data(), room.size()); });
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EAGAIN) return last_error();
        TRY(wait_for(stream, POLLIN));
    }
}

/// Opens the very file that `examined`, opened with O_PATH, holds; a pipe waits for its other end, as a
/// shell's redirection would.
IoResult<NativeHandle> open_examined(const NativeHandle& examined, int flags) {
    const std::string itself = fmt::format("/proc/self/fd/{}", descriptor(examined));
    const int opened = uninterrupted([&] { return ::open(itself.c_str(), flags | O_CLOEXEC | O_NOCTTY); });
    TRY(check(opened));
    return NativeHandle(opened);
}

/// The text of a pipe or terminal, from where it stands to its end.
IoResult<std::string> read_stream_text(const NativeHandle& stream, std::size_t limit) {
    auto bytes =
        TRY(detail::read_up_to(detail::past_limit(limit), 4096,
                               [&](std::size_t, std::span<char> room) { return read_on(stream, room); }));
    return detail::valid_text(TRY(detail::within_limit(std::move(bytes), limit)));
}

/// A copy of the descriptor that `path`, as written, names, which shares its position; nothing for a name
/// of no descriptor.
IoResult<std::optional<NativeHandle>> inherited_descriptor(const Path& path) {
    const auto named = descriptor_named(path);
    if (!named) return std::nullopt;
    if (std::ranges::find(inherited_descriptors(), *named) == inherited_descriptors().end()) {
        return fail(
            IoError{IoError::Kind::InvalidInput, "no descriptor of that number was handed to this program"});
    }
    const int shared = ::fcntl(*named, F_DUPFD_CLOEXEC, 0);
    TRY(check(shared));
    return NativeHandle(shared);
}

/// `path` opened with `flags`, never through a link, where what was opened is a plain file of this user's.
/// What was opened is judged, not the name, which may lead elsewhere by then; a pipe or a device is refused
/// before anything waits on it.
IoResult<NativeHandle> open_own_file(const Path& path, int flags) {
    auto opened = open_file(path, flags | O_NOFOLLOW);
    if (!opened && opened.error().code == ELOOP) {
        return fail(IoError{IoError::Kind::InvalidInput, "the path is a link"});
    }
    NativeHandle file = TRY(std::move(opened));
    Status status{};
    TRY(check(::fstat(descriptor(file), &status)));
    if (!S_ISREG(status.st_mode)) return fail(IoError{IoError::Kind::InvalidInput, "the path names no file"});
    if (status.st_uid != ::geteuid()) {
        return fail(IoError{IoError::Kind::PermissionDenied, "the file belongs to another user"});
    }
    return file;
}

}  // namespace

IoResult<FileInfo> file_info(const Path& path) {
    return status_of(path).map(info_of);
}

IoResult<FileInfo> link_info(const Path& path) {
    return status_of(path, AT_SYMLINK_NOFOLLOW).map(info_of);
}

bool belongs_to_this_user(const Path& path) {
    const auto status = status_of(path, AT_SYMLINK_NOFOLLOW);
    return status && status->st_uid == ::geteuid();
}

void posix::remember_inherited_descriptors() {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc/self/fd"), ::closedir);
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder.get())) {
        const auto held = parse_integer<int>(entry->d_name);
        if (held && *held != ::dirfd(folder.get())) inherited_descriptors().push_back(*held);
    }
}

IoResult<PrivateDestination> PrivateDestination::open(const Path& path) {
    if (auto inherited = TRY(inherited_descriptor(path))) {
        // Written through as it stands: whoever started this program chose where it goes.
        const bool standard_output = is_same_file(descriptor(*inherited), STDOUT_FILENO);
        return PrivateDestination(path, *std::move(inherited), standard_output);
    }
    // Only examined, so that nothing there is started by an opening, and a link is itself what is opened.
    auto examined = open_file(path, O_PATH | O_NOFOLLOW);
    if (!examined && examined.error().nothing_at_path()) return PrivateDestination(path, {}, false);
    const NativeHandle judged = TRY(std::move(examined));
    Status status{};
    TRY(check(::fstat(descriptor(judged), &status)));
    if (S_ISDIR(status.st_mode)) return fail(IoError::from_os(EISDIR));
    if (!is_stream(status.st_mode) || (status.st_uid != ::geteuid() && !is_everybodys_device(status))) {
        return PrivateDestination(path, {}, false);
    }
    // What was judged is opened, not the name, which may lead elsewhere by now.
    NativeHandle stream = TRY(open_examined(judged, O_WRONLY));
    const bool standard_output = is_same_file(descriptor(stream), STDOUT_FILENO);
    return PrivateDestination(path, std::move(stream), standard_output);
}

IoResult<> PrivateDestination::write(std::string_view bytes) const {
    if (stream_) return write_all(stream_, bytes);
    return write_file_atomically(path_, bytes, {.access = Access::Private});
}

IoResult<std::string> read_text_from(const Path& path, std::size_t limit) {
    // As the program that handed it over left it.
    if (const auto inherited = TRY(inherited_descriptor(path))) return read_stream_text(*inherited, limit);
    const NativeHandle examined = TRY(open_file(path, O_PATH));
    Status status{};
    TRY(check(::fstat(descriptor(examined), &status)));
    if (!S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode)) return read_text_file(path, limit);
    return read_stream_text(TRY(open_examined(examined, O_RDONLY)), limit);
}

IoResult<Path> canonical_path(const Path& path) {
    std::array<char, PATH_MAX> resolved{};
    if (::realpath(TRY(c_path(path)), resolved.data()) == nullptr) return last_error();
    return Path(resolved.data());
}

IoResult<FileReader> FileReader::open(const Path& path) {
    return FileReader(TRY(open_file(path, O_RDONLY)));
}

IoResult<FileReader> FileReader::open_own(const Path& path) {
    return FileReader(TRY(open_own_file(path, O_RDONLY)));
}

IoResult<FileInfo> FileReader::info() const {
    Status status{};
    TRY(check(::fstat(descriptor(handle_), &status)));
    return info_of(status);
}

IoResult<std::size_t> detail::read_some(const NativeHandle& file, std::uint64_t offset,
                                        std::span<char> room) {
    const auto got = uninterrupted(
        [&] { return ::pread(descriptor(file), room.data(), room.size(), static_cast<off_t>(offset)); });
    TRY(check(got));
    return static_cast<std::size_t>(got);
}

IoResult<> write_file(const Path& path, std::string_view bytes) {
    return write_all(TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC)), bytes);
}

IoResult<> append_to_file(const Path& path, std::string_view bytes) {
    return write_all(TRY(open_file(path, O_WRONLY | O_CREAT | O_APPEND)), bytes);
}

IoResult<> append_to_own_file(const Path& path, std::string_view bytes) {
    const auto file = TRY(open_own_file(path, O_WRONLY | O_APPEND));
    // Appenders take turns, so that nobody else's bytes follow the size noted here until these are whole.
    TRY(lock_whole(file));
    Status status{};
    TRY(check(::fstat(descriptor(file), &status)));
    auto appended = write_all(file, bytes);
    if (!appended) std::ignore = ::ftruncate(descriptor(file), status.st_size);
    return appended;
}

IoResult<> create_new_file(const Path& path, std::string_view bytes, Access access) {
    auto written = write_all(TRY(open_new(path, access)), bytes);
    if (!written) std::ignore = remove_file(path);
    return written;
}

IoResult<> make_file_private(const Path& path) {
    return check(::chmod(TRY(c_path(path)), 0600));
}

IoResult<NativeHandle> detail::write_replacement(const Path& temporary, std::string_view bytes, Access access,
                                                 const Path& replaced) {
    // The entry itself, in the folder that `replaced` names: a link there is replaced, and lends no mode of
    // what it leads to, nor tells whether that exists.
    const auto old = status_of(replaced, AT_SYMLINK_NOFOLLOW);
    const bool replaces_file = old && S_ISREG(old->st_mode);
    NativeHandle file = TRY(open_new_held(temporary, replaces_file ? Access::Private : access));
    // Some file systems have no permissions to set, which is no reason to lose the write. Where all is kept
    // private, the owner's own bits stay: a script stays one.
    if (replaces_file && access == Access::Default) {
        ::fchmod(descriptor(file), old->st_mode & (is_kept_private(replaced) ? S_IRWXU : ACCESSPERMS));
    }
    TRY(write_all(file, bytes));
    TRY(check(::fsync(descriptor(file))));
    return file;
}

IoResult<> flush_folder(const Path& folder) {
    auto reading = open_file(folder.empty() ? Path(".") : folder, O_RDONLY | O_DIRECTORY);
    // A folder that this account may write in but not read cannot be opened to be flushed. What was renamed
    // in it is done all the same, and reaches the disk when the system writes the folder out by itself.
    if (!reading && (reading.error().code == EACCES || reading.error().code == EPERM)) return {};
    const NativeHandle opened = TRY(std::move(reading));
    auto flushed = check(::fsync(descriptor(opened)));
    // Some file systems cannot flush a folder, and make a rename lasting without it.
    if (!flushed && (flushed.error().code == EINVAL || flushed.error().code == ENOTSUP)) return {};
    return flushed;
}

IoResult<bool> detail::remove_if_abandoned(const Path& temporary) {
    const auto file = TRY(open_file(temporary, O_RDONLY | O_NOFOLLOW));
    if (::flock(descriptor(file), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return false;
        return last_error();
    }
    // Only while the name still leads to what is locked. The writer may have renamed it before it let the
    // lock go; or another start removed it after this opened it, and its writer made it anew and holds that.
    Status held{};
    TRY(check(::fstat(descriptor(file), &held)));
    const auto named = status_of(temporary, AT_SYMLINK_NOFOLLOW);
    if (!named || named->st_dev != held.st_dev || named->st_ino != held.st_ino) return false;
    auto removed = remove_file(temporary);
    if (!removed && removed.error().not_found()) return false;
    TRY(std::move(removed));
    return true;
}

IoResult<> rename_replacing(const Path& from, const Path& to) {
    return check(::rename(TRY(c_path(from)), TRY(c_path(to))));
}

IoResult<> rename_without_replacing(const Path& from, const Path& to) {
    auto renamed =
        check(::renameat2(AT_FDCWD, TRY(c_path(from)), AT_FDCWD, TRY(c_path(to)), RENAME_NOREPLACE));
    if (renamed || (renamed.error().code != EINVAL && renamed.error().code != ENOSYS)) return renamed;
    // Network file systems lack the flag, and leave only a look before the rename.
    if (link_info(to)) return fail(IoError::from_os(EEXIST));
    return rename_replacing(from, to);
}

IoResult<> remove_file(const Path& path) {
    return check(::unlink(TRY(c_path(path))));
}

IoResult<> detail::remove_empty_folder(const Path& path) {
    return check(::rmdir(TRY(c_path(path))));
}

IoResult<> create_new_folder(const Path& path, Access access) {
    const bool private_folder = access == Access::Private || is_kept_private(path);
    return check(::mkdir(TRY(c_path(path)), private_folder ? 0700 : 0777));
}

std::size_t make_tree_private(const Path& folder) {
    const auto status = status_of(folder, AT_SYMLINK_NOFOLLOW);
    if (!status) return 0;
    const FileKind kind = kind_of(status->st_mode);
    if (kind != FileKind::File && kind != FileKind::Directory) return 0;

    std::size_t closed = 0;
    const auto name = c_path(folder);
    if (name && (status->st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        ::chmod(*name, status->st_mode & S_IRWXU) == 0) {
        ++closed;
    }
    if (kind == FileKind::Directory) {
        for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>())) {
            closed += make_tree_private(folder / entry.name);
        }
    }
    return closed;
}

IoResult<FileLock> FileLock::acquire(const Path& path) {
    NativeHandle file = TRY(open_file(path, O_RDWR | O_CREAT, 0600));
    TRY(check(uninterrupted([&] { return ::flock(descriptor(file), LOCK_EX); })));
    return FileLock(std::move(file));
}

IoResult<std::vector<FolderEntry>> list_folder(const Path& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(TRY(c_path(path))), ::closedir);
    if (!folder) return last_error();
    std::vector<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (entry == nullptr && errno != 0) return last_error();
        if (entry == nullptr) return entries;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back({name, kind_of(*entry, folder.get())});
    }
}

}  // namespace orva
