#pragma once

// Every call blocks, and may be made from any thread.

#include <string>
#include <string_view>

#include "platform/path.h"
#include "workspace/error.h"

namespace orva {

/// The current folder, canonical.
WorkspaceResult<Path> workspace_root();

/// Whether Windows would take a path's component for more than the name of a file: a device ("NUL",
/// "com1.txt"), a drive or stream ("a:b"), or another name once it has dropped the final dots and blanks.
[[nodiscard]] bool is_special_on_windows(std::string_view name);

/// Turns the paths that callers send into paths that lie inside one folder. A path is relative to that
/// root, or absolute; it need not exist. What leads elsewhere fails with "PATH_OUTSIDE_WORKSPACE", and the
/// failure is the same whatever lies there.
class Sandbox {
public:
    /// `root` must be canonical.
    explicit Sandbox(Path root) : root_(std::move(root)) {}

    /// What `path` leads to, with no link left in it.
    WorkspaceResult<Path> resolve(std::string_view path) const;

    /// The entry that `path` names, which may itself be a link to anywhere, but is never the root.
    WorkspaceResult<Path> resolve_entry(std::string_view path) const;

    /// From the root on, without "." and ".." and with its links as they are. Empty for the root.
    WorkspaceResult<Path> relative(std::string_view path) const;

private:
    WorkspaceResult<Path> follow_links(const Path& relative, std::string_view asked) const;

    Path root_;
};

/// Whether `path` is `folder` or lies below it, going by their components alone.
[[nodiscard]] bool is_within(const Path& path, const Path& folder);

}  // namespace orva
