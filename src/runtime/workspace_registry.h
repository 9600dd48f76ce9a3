#pragma once

// Belongs to the event loop, and never touches the disk.

#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"
#include "support/json.h"
#include "support/time.h"

namespace orva {

struct WorkspaceMetadata {
    std::string name;
    std::string description;
    std::vector<std::string> tags;
};

/// A folder that the daemon knows under a short id.
struct Workspace {
    std::string id;
    Path root;
    WorkspaceMetadata metadata = {};
    SystemTime opened_at = system_now();
};

Json workspace_to_json(const Workspace& workspace);

class WorkspaceRegistry {
public:
    /// Yields the workspace in effect: a folder that is open already keeps its record and its id. Otherwise
    /// the folder takes `id` over from whichever had it.
    const Workspace& register_workspace(std::string id, Path root);

    /// An id that is not open changes nothing.
    void unregister_workspace(std::string_view id);

    /// Null when no open workspace has that id.
    const Workspace* find(std::string_view id) const;

    /// In the order of their opening.
    const std::vector<Workspace>& open_workspaces() const { return workspaces_; }

private:
    std::vector<Workspace> workspaces_;
};

}  // namespace orva
