/*
 * Keeps the open workspaces in one vector and searches it from the front, by id or by folder.
 * Folders are compared by spelling alone, so two links to the same place count as two folders.
 */
#include "runtime/workspace_registry.h"

#include <algorithm>

namespace orva {
namespace {

// Not `lexically_normal`, which resolves ".." and so is wrong behind a link.
Path without_idle_components(const Path& path) {
    Path plain;
    for (const auto& component : path) {
        // Skipping "." and the empty component that a trailing slash leaves makes "/a/./b/" and
        // "/a/b" compare equal.
        if (!component.empty() && component != ".") plain /= component;
    }
    return plain;
}

}  // namespace

Json workspace_to_json(const Workspace& workspace) {
    const auto& [name, description, tags] = workspace.metadata;
    return {{"id", workspace.id},
            {"root", to_utf8(workspace.root)},
            {"metadata", {{"name", name}, {"description", description}, {"tags", tags}}}};
}

const Workspace& WorkspaceRegistry::register_workspace(std::string id, Path root) {
    const auto folder = without_idle_components(root);
    for (const auto& open : workspaces_) {
        if (without_idle_components(open.root) == folder) return open;
    }
    // The id has to be free before the append, because `find` stops at the first match.
    unregister_workspace(id);
    // The reference points into the vector, so a later registration or removal can invalidate it.
    return workspaces_.emplace_back(Workspace{.id = std::move(id), .root = std::move(root)});
}

void WorkspaceRegistry::unregister_workspace(std::string_view id) {
    const auto found = std::ranges::find(workspaces_, id, &Workspace::id);
    if (found != workspaces_.end()) workspaces_.erase(found);
}

const Workspace* WorkspaceRegistry::find(std::string_view id) const {
    const auto found = std::ranges::find(workspaces_, id, &Workspace::id);
    return found == workspaces_.end() ? nullptr : &*found;
}

}  // namespace orva
