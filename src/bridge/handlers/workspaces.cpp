#include "bridge/handlers/workspaces.h"

#include "platform/environment.h"

namespace orva {

Json list_workspaces(BridgeState& state) {
    Json workspaces = Json::array();
    for (const Workspace& workspace : state.runtime().workspaces.open_workspaces()) {
        workspaces.push_back(workspace_to_json(workspace));
    }
    return workspaces;
}

Json open_workspace(BridgeState& state, JsonBody<Json> body) {
    const std::string name = string_member(*body, "name").value_or("default");
    const Path root = current_folder().value_or(Path()) / to_path(string_member(*body, "path").value_or("."));
    return workspace_to_json(state.runtime().workspaces.register_workspace(name, root));
}

ApiResult<> get_workspace(BridgeState& state, PathParam id) {
    if (const Workspace* workspace = state.runtime().workspaces.find(*id))
        return workspace_to_json(*workspace);
    return fail(ApiError{fmt::format("Workspace '{}' not found", *id), "WORKSPACE_NOT_FOUND", 404});
}

Json close_workspace(BridgeState& state, PathParam id) {
    state.runtime().workspaces.unregister_workspace(*id);
    return {{"status", "closed"}};
}

}  // namespace orva
