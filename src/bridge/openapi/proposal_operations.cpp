#include "bridge/openapi/operation.h"
#include "workspace/proposal_store.h"

namespace orva::openapi {
namespace {

/// A word of the store in any case; `fallback` stands in for any other word.
template <NamedEnum Enum>
Schema lenient_word(Enum fallback) {
    Schema word = or_null(named_like<Enum>());
    word.description = fmt::format("En cualquier caso; otra palabra se toma como `{}`.", enum_name(fallback));
    return word;
}

/// The members of a proposal that a request may set, in the words that the store knows, in any case.
Schema proposal_fields() {
    Schema fields = body_of<ProposalFields>();
    fields.properties.at("title") = not_blank(fields.properties.at("title"));
    fields.properties.at("type") = lenient_word(ProposalType::Feature);
    fields.properties.at("priority") = lenient_word(ProposalPriority::Medium);
    fields.properties.at("status") = or_null(name_in_any_case_of<ProposalStatus>({"in_progress"}));
    return fields;
}

/// A new proposal is always pending, whatever the request says.
Schema new_proposal() {
    Schema fields = proposal_fields();
    fields.properties.erase("status");
    fields.required = {"title"};
    fields.properties.at("title") = not_blank(text());
    fields.properties.at("type").default_value = enum_name(ProposalType::Feature);
    fields.properties.at("priority").default_value = enum_name(ProposalPriority::Medium);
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
