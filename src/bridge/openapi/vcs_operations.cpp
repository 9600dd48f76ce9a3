/*
 * Describes the three version control routes, each a GET that takes the `WorkspaceQuery`
 * parameters; status and diff answer with arrays and also list a 501, which the info route does
 * not.
 */
#include "bridge/openapi/operation.h"
#include "bridge/workspace_query.h"

namespace orva::openapi {

Area vcs_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "vcs", .operations = {
        with_query<WorkspaceQuery>({Get, "/api/v1/vcs", "get_vcs_info", {json(200, "VCS info")}}),
        with_query<WorkspaceQuery>({Get, "/api/v1/vcs/status", "get_vcs_status",
         {json(200, "VCS status", array_of(any_value())), json(501, "VCS not implemented")}}),
        with_query<WorkspaceQuery>({Get, "/api/v1/vcs/diff", "get_vcs_diff",
         {json(200, "VCS diff", array_of(any_value())), json(501, "VCS not implemented")}}),
    }};
    // clang-format on
}

}  // namespace orva::openapi
