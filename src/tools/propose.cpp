/*
 * Files a proposal from the arguments of a tool call and answers with its id. `make_propose_tool`
 * binds the store as the first parameter of `propose`, so the tool passes only the arguments and
 * the context.
 */
#include "tools/propose.h"

#include <functional>

#include "core/tool_schema.h"

namespace orva {
namespace {

// Takes the store by value, so the coroutine's frame holds its own while `create` is awaited.
Task<ToolOutput> propose(ProposalStore proposals, Json arguments, ToolContext) {
    const std::string title = CO_TRY(required_trimmed_arg(arguments, "title"));
    // Only the title is required here. A missing description, type or priority is handed on as an
    // empty optional, for the store to settle.
    const auto proposal = co_await proposals.create({.title = title,
                                                     .description = string_member(arguments, "description"),
                                                     .type = string_member(arguments, "type"),
                                                     .priority = string_member(arguments, "priority")});
    if (!proposal) co_return fail("propose error: {}", proposal.error().message);
    // Prints type and priority from the proposal that came back, not from the arguments, so the
    // agent also sees the values given to those it left out.
    co_return fmt::format("Proposal created: {} — \"{}\" (type: {}, priority: {}, status: Pending) -> {}",
                          proposal->id, proposal->title, enum_name(proposal->type),
                          enum_name(proposal->priority), proposals.path());
}

}  // namespace

std::unique_ptr<Tool> make_propose_tool(ProposalStore proposals) {
    return make_async_tool(
        {"propose",
         "Create a structured proposal (architecture decision, feature, fix, refactor...) persisted to "
         "~/.orva/proposals.json — visible in the Proposals app. Args: title (required), description, type "
         "(architecture|feature|bugfix|refactor|infrastructure|optimization|documentation, default feature), "
         "priority (low|medium|high|critical, default medium). Returns the proposal id.",
         ToolSchema()
             .required("title", "string", "Short title")
             .optional("description", "string", "What and why")
             .optional("type", "string")
             .one_of({"architecture", "feature", "bugfix", "refactor", "infrastructure", "optimization",
                      "documentation"})
             .optional("priority", "string")
             .one_of({"low", "medium", "high", "critical"})
             .build()},
        std::bind_front(propose, std::move(proposals)));
}

}  // namespace orva
