#include "bridge/handlers/system.h"

#include <algorithm>

#include "async/blocking.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/version.h"

namespace orva {
namespace {

Json installed_shells() {
    const std::vector<Path> folders = search_path();
    Json shells = Json::array();
    for (const std::string_view shell : {"pwsh", "powershell", "cmd", "bash"}) {
        const auto has_shell = [&](const Path& folder) {
            return path_exists(folder / executable_name(shell));
        };
        if (std::ranges::any_of(folders, has_shell)) shells.push_back(shell);
    }
    return shells;
}

}  // namespace

HealthReport get_health() {
    return {.healthy = true, .version = std::string(product_version)};
}

Json get_commands(BridgeState& state, Query<WorkspaceQuery>) {
    Json commands = Json::array();
    for (const ToolDefinition& tool : state.runtime().tools.definitions()) {
        commands.push_back(
            {{"name", tool.name}, {"description", tool.description}, {"input_schema", tool.parameters}});
    }
    return commands;
}

Task<Json> pty_shells() {
    return blocking([] { return installed_shells(); });
}

Json pty_remove(PathParam) {
    return {{"status", "ok"}};
}

Json get_mcp(Query<WorkspaceQuery>) {
    return Json::object();
}

}  // namespace orva
