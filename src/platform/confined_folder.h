#pragma once

// A folder held open, and what lies below it, reached from what was opened one name at a time and used
// through what was opened, never by its whole name again: no rename on the way, of a folder or of a link,
// leads a lookup or a change out of it. Every call blocks and none throws; an object and its copies, which
// share what is held open, belong to one thread at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace orva {

struct ConfinedEntry;
class MadeFolders;

/// How `ConfinedFolder::locate` treats what it meets.
struct Lookup {
    /// A link at the end is followed too, and the entry is where it leads.
    bool follow_last = false;
    /// The folders that are missing on the way are made.
    bool create_folders = false;
};

class ConfinedFolder {
public:
    /// The folder at `root`, which must be canonical, as the bound of all that is reached from it.
    static IoResult<ConfinedFolder> open(const Path& root);

    /// Where this folder lay below the root when it was reached; empty for the root.
    const Path& relative() const { return relative_; }

    /// What holds this folder open: on POSIX a descriptor opened with O_PATH, on Windows a handle that keeps
    /// it and its name in place.
    const NativeHandle& handle() const { return held_->handle; }

    /// The entry that `relative`, names alone without "." and "..", leads to from this folder. A link on the
    /// way is followed where it leads below the root, and refused with `LeadsOutside` where it leads out or
    /// nowhere; the entry at the end need not exist. The folders that a failed lookup made are removed again;
    /// those of one that succeeds are added to `made` when it is given.
    IoResult<ConfinedEntry> locate(const Path& relative, Lookup lookup = {},
                                   MadeFolders* made = nullptr) const;

    /// The entry `name` of this folder as a folder in its turn; a link is refused with `LeadsOutside`.
    IoResult<ConfinedFolder> folder(const Path& name) const;

    /// Describes the entry `name` itself, a link included; this folder for an empty name.
    IoResult<FileInfo> info(const Path& name) const;

    /// The entries of this folder, as `list_folder` gives them.
    IoResult<std::vector<FolderEntry>> list() const;

    /// The text of the file `name`, as `read_text_file` reads it. A link there is refused with
    /// `LeadsOutside`, and what is no file with `InvalidInput`.
    IoResult<std::string> read_text(const Path& name, std::size_t limit) const;

    /// Replaces or creates the file `name` as `write_file_atomically` does, through a temporary sibling in
    /// this very folder. A link there is replaced, not followed.
    IoResult<> replace_file(const Path& name, std::string_view bytes) const;

    /// `AlreadyExists` when anything has that name.
    IoResult<> create_file(const Path& name) const;
    IoResult<> create_folder(const Path& name) const;

    /// Removes a file, a link, or a folder with all in it, however deep; what is removed is never looked for
    /// through a link, nor named from above this folder. Each system has its own.
    IoResult<> remove_tree(const Path& name) const;

    /// Moves the entry `name` to `to_name` in `to`; `AlreadyExists` when anything is there.
    IoResult<> rename(const Path& name, const ConfinedFolder& to, const Path& to_name) const;

private:
    friend class MadeFolders;

    /// What is held open: a folder, or what an examination opened, with the folders above it.
    struct Held {
        NativeHandle handle;
        Path where;  ///< Where it lay when it was opened.
        std::shared_ptr<const Held> above;
    };

    ConfinedFolder(std::shared_ptr<const Path> root, Path relative, std::shared_ptr<const Held> held)
        : root_(std::move(root)), relative_(std::move(relative)), held_(std::move(held)) {}

    /// `path` opened to be examined, not read, and kept in place for as long as it is held where the system
    /// can keep it there. Each system has its own.
    static IoResult<Held> hold(const Path& path, bool follow);

    /// A name through which the calls of "platform/files.h" reach what `held` holds, and nothing else.
    static IoResult<Path> name_of(const Held& held);

    /// Describes what `held` holds, a link included.
    static IoResult<FileInfo> info_of(const Held& held);

    /// Describes the entry at `path` itself, a link included, as what it is when the system, opening it,
    /// would reach something elsewhere.
    static IoResult<FileInfo> entry_info(const Path& path);

    /// Fails where removing or moving the entry at `path` by its name would remove or move something else.
    static IoResult<> movable(const Path& path);

    /// The entry `name` of this folder, held.
    IoResult<Held> open_entry(const Path& name, bool follow) const;

    /// `locate`, which records the folders that it makes in `made`.
    IoResult<ConfinedEntry> find(const Path& relative, Lookup lookup, MadeFolders& made) const;

    /// Where a link, `name` in this folder, leads: the entry in the folder above it.
    IoResult<ConfinedEntry> follow(const Path& name) const;

    /// The folder at `relative` below the root, reached through folders alone.
    IoResult<ConfinedFolder> folder_below_root(const Path& relative) const;

    /// The same folder reached from what `held` holds, where it lies below the root.
    IoResult<ConfinedFolder> reached(Held held) const;

    /// `name` in this folder, to be handed to the calls of "platform/files.h".
    IoResult<Path> path_of(const Path& name) const;

    /// `path_of` a name that must be one entry's, not a path.
    IoResult<Path> entry_path(const Path& name) const;

    std::shared_ptr<const Path> root_;
    Path relative_;
    std::shared_ptr<const Held> held_;
};

/// An entry of a confined folder, which need not exist. Its name is empty for the folder itself.
struct ConfinedEntry {
    ConfinedFolder folder;
    Path name;
};

/// The folders that lookups made on their way. They are removed again when this ends, innermost first and
/// only while still empty, unless they are kept: what fails after the lookup leaves nothing of its own.
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders();

    void keep() { made_.clear(); }

private:
    friend class ConfinedFolder;

    std::vector<ConfinedEntry> made_;  ///< Each in the folder above it, outermost first.
};

}  // namespace orva
