#include "bridge/openapi/operation.h"

namespace orva::openapi {

Area proposal_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "proposals", .parameter_description = "Proposal ID", .operations = {
        {Get, "/api/v1/proposals", "get_proposals", {json(200, "List of proposals")}},
        {Post, "/api/v1/proposals", "create_proposal",
         {json(200, "Proposal created"), {500, "Proposal creation failed"}},
         any_value()},
        {Patch, "/api/v1/proposals/{id}", "update_proposal",
         {json(200, "Proposal updated"), {404, "Proposal not found"}},
         any_value()},
        {Delete, "/api/v1/proposals/{id}", "delete_proposal",
         {json(200, "Proposal cancelled"), {404, "Proposal not found"}}},
    }};
    // clang-format on
}

}  // namespace orva::openapi
