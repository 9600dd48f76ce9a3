/*
 * Describes the routes for projects and workspaces, with `new_workspace` as the only body schema.
 * Only fetching a single workspace lists a 404; the other routes that take an id list just their
 * 200.
 */
#include "bridge/openapi/operation.h"

namespace orva::openapi {
namespace {

/// What `open_workspace` reads, and what it takes for a member that is left out or null.
Schema new_workspace() {
    // Neither member is required and both admit null, so `{}` and `{"name": null, "path": null}`
    // fit and mean the workspace `default` at `.`, the daemon's current folder. The defaults are
    // written out by hand and must change together with those of `open_workspace`.
    return object(
        {},
        {{"name",
          with_default(or_null(text("Id del espacio de trabajo: reemplaza al que ya tenga ese id. Una "
                                    "carpeta ya abierta conserva el suyo.")),
                       "default")},
         {"path", with_default(or_null(text("Carpeta: absoluta, o desde la carpeta actual del daemon. No se "
                                            "comprueba ni se crea.")),
                               ".")}});
}

}  // namespace

Area workspace_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "workspace", .operations = {
        {Get, "/api/v1/projects", "get_projects", {json(200, "List all projects")}},
        {Get, "/api/v1/projects/current", "get_project_current", {json(200, "Get current project")}},
        {Get, "/api/v1/workspaces", "list_workspaces",
         {json(200, "List all workspaces", array_of(any_value()))}},
        {Post, "/api/v1/workspaces", "open_workspace", {json(200, "Open a workspace")}, new_workspace()},
        {Get, "/api/v1/workspaces/{id}", "get_workspace",
         {json(200, "Get workspace details"), {404, "Workspace not found"}}},
        {Delete, "/api/v1/workspaces/{id}", "close_workspace", {json(200, "Close workspace")}},
        {Patch, "/api/v1/projects/{id}", "update_project", {json(200, "Update project")}},
        {Post, "/api/v1/projects/{id}/init-git", "init_project_git",
         {json(200, "Initialize git for project")}},
    }};
    // clang-format on
}

}  // namespace orva::openapi
