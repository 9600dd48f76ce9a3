#pragma once

// Every call blocks, and may be made from any thread; a `Sandbox` belongs to one thread at a time.

#include <string>
#include <string_view>

#include "platform/confined_folder.h"
#include "platform/path.h"
#include "workspace/error.h"

namespace orva {

/// The current folder, canonical.
WorkspaceResult<Path> workspace_root();

/// Whether Windows would take a path's component for more than the name of a file: a device ("NUL",
/// "com1.txt"), a drive or stream ("a:b"), or another name once it has dropped the final dots and blanks.
[[nodiscard]] bool is_special_on_windows(std::string_view name);

/// How a failed call is told: with this code, as failing to do this action to the path.
struct Failure {
    std::string_view code;
    std::string_view action;
};

/// `error`, a failure of a call on `path`, as the workspace tells it: a link that leads out or nowhere as
/// "PATH_OUTSIDE_WORKSPACE" and a name that the system cannot take as "INVALID_PATH" (both `Invalid`),
/// nothing there as "FILE_NOT_FOUND", anything else as `failure` says.
[[nodiscard]] WorkspaceError told(const IoError& error, std::string_view path, Failure failure);

/// Finds what the paths that callers send name inside one folder, which is held open, and from which every
/// lookup starts again. A path is relative to that root, or absolute; it need not exist. What leads
/// elsewhere fails with "PATH_OUTSIDE_WORKSPACE", and the failure is the same whatever lies there.
class Sandbox {
public:
    /// `root` must be canonical.
    static WorkspaceResult<Sandbox> open(Path root);

    const Path& root() const { return root_; }

    /// The entry that `path` names, as `ConfinedFolder::locate` finds it from the root.
    WorkspaceResult<ConfinedEntry> locate(std::string_view path, Lookup lookup, Failure failure,
                                          MadeFolders* made = nullptr) const;

    /// From the root on, without "." and ".." and with its links as they are. Empty for the root.
    WorkspaceResult<Path> relative(std::string_view path) const;

    /// `relative`, but the root itself is refused: it cannot be changed as an entry.
    WorkspaceResult<Path> relative_entry(std::string_view path) const;

private:
    Sandbox(Path root, ConfinedFolder folder) : root_(std::move(root)), folder_(std::move(folder)) {}

    Path root_;
    ConfinedFolder folder_;
};

}  // namespace orva
