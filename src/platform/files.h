#pragma once

// Files and folders. Every call blocks, so it belongs on the blocking pool; none throws, and all may be
// made from any thread. Contents are bytes: line ends are never translated. A path that holds a NUL is
// refused with `InvalidInput`, and no call waits for the other end of a named pipe.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"
#include "platform/native_handle.h"
#include "platform/path.h"

namespace orva {

enum class FileKind { File, Directory, Link, Other };

/// Who may open a file or folder that a call creates.
enum class Access {
    Default,  ///< Whatever the system gives to new files.
    Private,  ///< This user alone, from the moment it exists.
};

struct FileInfo {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;
    /// Tells the file from another that takes its name: the inode, or on Windows the file's index.
    std::uint64_t id = 0;

    bool operator==(const FileInfo&) const = default;
};

/// Describes what `path` leads to, so the kind is never `Link`.
IoResult<FileInfo> file_info(const Path& path);

/// Describes `path` itself, also when it is a link.
IoResult<FileInfo> link_info(const Path& path);

/// Whether `path` itself, a link rather than what it leads to, belongs to the user that runs this program.
/// False for what cannot be examined. On Windows what the Administrators group owns counts as the user's
/// while the user is one of them, since that is the owner of what an elevated program creates.
bool belongs_to_this_user(const Path& path);

/// Where bytes that are this user's alone go, chosen once from the name as written and from what was
/// opened, never by following a link and opening the name again:
/// - "/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd/N" and "/proc/self/fd/N" name a descriptor that
///   this program was started with, written through as it stands, also when it was sent to a file. Naming
///   one that the program opened itself, or none, is refused with `InvalidInput`. They are read from the
///   working folder, so that "fd/3" in /dev is "/dev/fd/3";
/// - a pipe, terminal or other device that is no link, this user's or the empty device, is written through
///   what was examined, opened only once it was judged; a pipe waits for its reader;
/// - a folder is refused with `IsADirectory`;
/// - anything else, a link or a file of another user included, is replaced by a new private file, as
///   `write_file_atomically` does.
/// On Windows there are no such names, and every path takes the last way.
class PrivateDestination {
public:
    static IoResult<PrivateDestination> open(const Path& path);

    /// Whether the bytes go where this program's standard output goes too.
    bool is_standard_output() const { return standard_output_; }

    /// To be called once.
    IoResult<> write(std::string_view bytes) const;

private:
    PrivateDestination(Path path, NativeHandle stream, bool standard_output)
        : path_(std::move(path)), stream_(std::move(stream)), standard_output_(standard_output) {}

    Path path_;
    NativeHandle stream_;  ///< Empty where a private file replaces `path_`.
    bool standard_output_ = false;
};

/// These three follow links, and answer false for whatever cannot be examined.
bool path_exists(const Path& path);
bool is_file(const Path& path);
bool is_folder(const Path& path);

/// The absolute path with every link, "." and ".." resolved. The file must exist.
IoResult<Path> canonical_path(const Path& path);

/// A file open for reading. Others may write, rename or remove it meanwhile.
class FileReader {
public:
    static IoResult<FileReader> open(const Path& path);

    /// `open` of a file that this user owns: a link at `path` is refused with `InvalidInput`, and so is what
    /// was opened unless it is a plain file; another user's with `PermissionDenied`. What was opened is
    /// examined, not the name, which may lead elsewhere by then.
    static IoResult<FileReader> open_own(const Path& path);

    IoResult<FileInfo> info() const;

    /// Up to `count` bytes from `offset` on; fewer only at the end of the file. Memory is taken as the
    /// bytes arrive, so `count` may be generous.
    IoResult<std::string> read_at(std::uint64_t offset, std::size_t count) const;

private:
    explicit FileReader(NativeHandle handle) : handle_(std::move(handle)) {}

    NativeHandle handle_;
};

/// Keeps an endless file, such as a device, from using up the memory.
inline constexpr std::size_t default_read_limit = std::size_t{1} << 30;

/// The whole file; `TooLarge` when it holds more than `limit` bytes.
IoResult<std::string> read_file(const Path& path, std::size_t limit = default_read_limit);

/// `read_file`, and `InvalidData` ("stream did not contain valid UTF-8") unless the bytes are UTF-8.
IoResult<std::string> read_text_file(const Path& path, std::size_t limit = default_read_limit);

/// `read_text_file`, but where `path` names a descriptor that this program was started with, as
/// `PrivateDestination` tells them ("/dev/stdin"), that descriptor is read from where it stands to its end,
/// waiting for the bytes of a pipe or terminal; a named pipe or a terminal is read to its end as well, once
/// a writer comes. Naming a descriptor that the program opened itself is refused with `InvalidInput`. On
/// Windows it is `read_text_file`.
IoResult<std::string> read_text_from(const Path& path, std::size_t limit = default_read_limit);

/// `read_file` of what `FileReader::open_own` opens.
IoResult<std::string> read_own_file(const Path& path, std::size_t limit = default_read_limit);

/// The first `count` bytes, or all of a shorter file.
IoResult<std::string> read_file_start(const Path& path, std::size_t count);

/// Creates the file, or empties it and writes in place, which keeps its links and permissions.
IoResult<> write_file(const Path& path, std::string_view bytes);

/// Creates the file when it is missing. The bytes go out in one write, so writers do not interleave.
IoResult<> append_to_file(const Path& path, std::string_view bytes);

/// `append_to_file` of a file that this user owns, which must exist: a link at `path`, or what was opened
/// unless it is a plain file, is refused with `InvalidInput` and a file of another user with
/// `PermissionDenied`, before anything is written. What was opened is examined, not the name. All of
/// `bytes` is added, or none: the part that a full disk let through is taken back. Appenders through this
/// call take turns on the file, so what another added is never taken back with it.
IoResult<> append_to_own_file(const Path& path, std::string_view bytes);

/// `AlreadyExists` when anything has that name, a dangling link included. A file that could not be written
/// whole is removed.
IoResult<> create_new_file(const Path& path, std::string_view bytes = {}, Access access = Access::Default);

/// Closes an existing file to everybody but this user.
IoResult<> make_file_private(const Path& path);

struct AtomicWrite {
    /// With `Default`, a file that is replaced keeps its permissions; what replaces a link, or anything but a
    /// plain file, gets those of a new file.
    Access access = Access::Default;
    /// The sibling that is written first; a leftover of that name is replaced. Writers that share the
    /// name must take turns. When empty, a unique name is chosen.
    Path temporary;
    /// Creates the missing folders above `path` first, as `create_folders` does.
    bool create_folders = false;
};

/// Writes a temporary sibling, flushes it to disk, renames it to `path` and flushes the folder: a reader or a
/// crash finds the old content or the new, whole, and after a power cut the new one once this has returned,
/// unless this user may not read the folder, which `flush_folder` cannot flush then.
/// On Windows the rename itself is written through. A failure leaves no temporary file, and the one that a
/// killed writer leaves is found by `remove_abandoned_temporaries`. The folder must exist, unless the
/// options create it.
IoResult<> write_file_atomically(const Path& path, std::string_view bytes, const AtomicWrite& options = {});

/// Removes from `folder` the temporary files of unique name that `write_file_atomically` left when its
/// process ended before renaming them. One that a writer, of this process or another, still writes is left
/// alone. Counts those removed; none where the folder cannot be read.
std::size_t remove_abandoned_temporaries(const Path& folder);

/// Renames a file or folder, replacing a file at `to` in one step.
IoResult<> rename_replacing(const Path& from, const Path& to);

/// Makes lasting the renames in `folder` that came before, so that they outlast a power cut, where the system
/// lets a program ask for that; on Windows `rename_replacing` writes its renames through instead. A folder
/// that this user may not read cannot be flushed, and is left to the system, without a failure.
IoResult<> flush_folder(const Path& folder);

/// Renames a file or folder; `AlreadyExists` when anything is at `to`.
IoResult<> rename_without_replacing(const Path& from, const Path& to);

/// Removes a file, or a link but not what it leads to.
IoResult<> remove_file(const Path& path);

/// Removes a file, a link, or a folder with all in it. Never follows a link. `NotFound` when missing.
IoResult<> remove_tree(const Path& path);

/// Creates one folder; `AlreadyExists` when anything has that name.
IoResult<> create_new_folder(const Path& path, Access access = Access::Default);

/// Creates the folder and its missing parents. One that exists, or an empty path, is no error.
IoResult<> create_folders(const Path& path, Access access = Access::Default);

struct FolderEntry {
    Path name;      ///< Without the folder.
    FileKind kind;  ///< Of the entry itself: a link is a `Link`.
};

/// The entries but "." and "..", in the system's order. Costs no call per entry.
IoResult<std::vector<FolderEntry>> list_folder(const Path& path);

/// From now on, what the calls of this header create at or below `folder` is open to this user alone, as if
/// `Access::Private` had been asked, and so is a file that they replace there, which keeps what its owner
/// could do with it. For the start of the program, before other threads use files. On Windows the profile's
/// own protection holds, and this does nothing.
void keep_private_below(const Path& folder);

/// Closes `folder` and every folder and file below it to everybody but this user, without following links,
/// and counts those that were open to others. Counts none on Windows, and none for a missing folder.
std::size_t make_tree_private(const Path& folder);

/// An exclusive lock that other processes honour when they ask for it too, held for as long as this lives.
/// It guards nothing by itself: the processes that share a file agree on the name of its lock.
class FileLock {
public:
    /// Creates the lock's file when it is missing, and waits while another process holds the lock.
    static IoResult<FileLock> acquire(const Path& path);

private:
    explicit FileLock(NativeHandle handle) : handle_(std::move(handle)) {}

    NativeHandle handle_;  ///< Closing it lets the lock go.
};

/// A new folder inside the system's temporary folder, open to this user alone, and removed with all in it
/// when this object ends.
class TemporaryFolder {
public:
    static IoResult<TemporaryFolder> create(std::string_view name_prefix = "orva-");

    TemporaryFolder(TemporaryFolder&& other) noexcept;
    TemporaryFolder& operator=(TemporaryFolder&& other) noexcept;
    ~TemporaryFolder();

    const Path& path() const { return path_; }

private:
    explicit TemporaryFolder(Path path) : path_(std::move(path)) {}

    Path path_;
};

}  // namespace orva
