#include "bridge/openapi/operation.h"
#include "workspace/proposal_store.h"

namespace orva::openapi {
namespace {

/// The members of a proposal that a request may set, in the words that the store knows.
Schema proposal_fields() {
    Schema fields = body_of<ProposalFields>();
    fields.properties.at("title") = not_blank(fields.properties.at("title"));
    fields.properties.at("type") = name_of<ProposalType>();
    fields.properties.at("priority") = name_of<ProposalPriority>();
    fields.properties.at("status") = name_of<ProposalStatus>();
    return fields;
}

/// A new proposal is always pending, whatever the request says.
Schema new_proposal() {
    Schema fields = proposal_fields();
    fields.properties.erase("status");
    fields.required = {"title"};
    fields.properties.at("title") = not_blank(text());
    return fields;
}

}  // namespace

Area proposal_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "proposals", .parameter_description = "Proposal ID", .operations = {
        {Get, "/api/v1/proposals", "get_proposals", {json(200, "List of proposals")}},
        {Post, "/api/v1/proposals", "create_proposal",
         {json(200, "Proposal created"), {400, "Title missing or blank"}, not_a_record(),
          {500, "Proposal creation failed"}},
         new_proposal()},
        {Patch, "/api/v1/proposals/{id}", "update_proposal",
         {json(200, "Proposal updated"), {400, "Blank title or unknown status"}, {404, "Proposal not found"},
          not_a_record()},
         proposal_fields()},
        {Delete, "/api/v1/proposals/{id}", "delete_proposal",
         {json(200, "Proposal cancelled"), {404, "Proposal not found"}}},
    }};
    // clang-format on
}

}  // namespace orva::openapi
