#pragma once

// Health, the tools as commands, the shells and the fixed replies of the system area.

#include "bridge/state.h"
#include "bridge/workspace_query.h"
#include "net/extractors.h"

namespace orva {

/// Written straight to text, with no tree between: the health check is what front ends ask most often.
struct HealthReport {
    bool healthy = true;
    std::string version;
};

constexpr auto fields_of(Tag<HealthReport>) {
    return fields("HealthReport", required("healthy", &HealthReport::healthy),
                  required("version", &HealthReport::version));
}

HealthReport get_health();

/// The registered tools, as the model is shown them.
Json get_commands(BridgeState& state, Query<WorkspaceQuery>);

/// The names of the shells that are in "PATH".
Task<Json> pty_shells();

// The daemon keeps no terminal sessions and no MCP configuration; front ends get fixed replies.
Json pty_remove(PathParam);
Json get_mcp(Query<WorkspaceQuery>);

}  // namespace orva
