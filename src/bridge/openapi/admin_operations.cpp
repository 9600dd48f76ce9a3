#include "bridge/openapi/operation.h"
#include "bridge/workspace_query.h"

namespace orva::openapi {

Area admin_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "admin", .operations = {
        {Get, "/api/v1/agents", "get_agents", {json(200, "List all agents")}},
        {Get, "/api/v1/agents/{id}", "get_agent", {json(200, "Agent details"), {404, "Agent not found"}}},
        {Post, "/api/v1/agents/{id}", "save_agent", {json(200, "Agent saved"), {400, "Invalid agent data"}},
         any_value()},
        {Delete, "/api/v1/agents/{id}", "delete_agent",
         {json(200, "Agent deleted"), {404, "Agent not found"}}},
        {Get, "/api/v1/pipelines", "get_pipelines", {json(200, "List all pipelines")}},
        with_query<WorkspaceQuery>({Get, "/api/v1/mcp", "get_mcp", {json(200, "MCP configuration")}}),
        with_query<WorkspaceQuery>(
            {Get, "/api/v1/commands", "get_commands", {json(200, "List available commands")}}),
        with_query<WorkspaceQuery>(
            {Get, "/api/v1/permissions", "get_permissions", {json(200, "Get permission configuration")}}),
        with_query<WorkspaceQuery>(
            {Get, "/api/v1/questions", "get_questions", {json(200, "List pending questions")}}),
    }};
    // clang-format on
}

}  // namespace orva::openapi
