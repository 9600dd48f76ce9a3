#include "bridge/handlers/projects.h"

#include "platform/environment.h"
#include "support/text.h"

namespace orva {

Json get_project_current(BridgeState& state) {
    const auto& open = state.runtime().workspaces.open_workspaces();
    const Workspace current = open.empty() ? Workspace{} : open.front();
    return {{"id", current.id},
            {"worktree", to_utf8(current.root)},
            {"time", {{"created", 0}, {"updated", 0}}},
            {"sandboxes", Json::array()}};
}

Json get_path() {
    const std::string home = replace_all(to_utf8(profile_folder().value_or(Path())), "\\", "/");
    return {{"home", home},
            {"directory", home},
            {"worktree", home},
            {"config", home + "/.orva"},
            {"state", home + "/.orva/state"}};
}

Json get_projects() {
    return Json::array();
}

Json update_project(PathParam) {
    return Json::object();
}

Json init_project_git(PathParam) {
    return Json::object();
}

}  // namespace orva
