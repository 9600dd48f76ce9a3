#include "workspace/proposal_store.h"

#include <algorithm>

#include "support/random.h"
#include "support/text.h"
#include "support/time.h"

namespace orva {
namespace {

using enum WorkspaceError::Kind;

template <NamedEnum Enum>
std::optional<Enum> parse_word(std::string_view word) {
    const std::string lowered = to_lower(word);
    for (const Enum value : names_of(Tag<Enum>{}).values) {
        if (to_lower(enum_name(value)) == lowered) return value;
    }
    return std::nullopt;
}

WorkspaceResult<ProposalStatus> parse_status(std::string_view word) {
    if (to_lower(word) == "in_progress") return ProposalStatus::InProgress;
    if (const auto status = parse_word<ProposalStatus>(word)) return *status;
    return workspace_failure(Invalid, "INVALID_STATUS", "unknown proposal status: {}", word);
}

WorkspaceResult<Proposal> with_fields(Proposal proposal, const ProposalFields& given) {
    if (given.title) proposal.title = trim(*given.title);
    if (given.title && proposal.title.empty()) {
        return workspace_failure(Invalid, "MISSING_FIELD", "title is required");
    }
    if (given.description) proposal.description = *given.description;
    if (given.type) proposal.type = parse_word<ProposalType>(*given.type).value_or(ProposalType::Feature);
    if (given.priority) {
        proposal.priority = parse_word<ProposalPriority>(*given.priority).value_or(ProposalPriority::Medium);
    }
    if (given.status) proposal.status = TRY(parse_status(*given.status));
    proposal.updated_at = unix_seconds();
    return proposal;
}

}  // namespace

Task<WorkspaceResult<std::vector<Proposal>>> ProposalStore::list() const {
    return file_.read();
}

Task<WorkspaceResult<Proposal>> ProposalStore::create(ProposalFields given) const {
    given.title = given.title.value_or("");
    given.status.reset();
    Proposal proposal = CO_TRY(with_fields({.id = new_uuid()}, given));
    proposal.created_at = proposal.updated_at;
    co_return co_await file_.append(std::move(proposal));
}

Task<WorkspaceResult<Proposal>> ProposalStore::update(std::string id, ProposalFields given) const {
    return file_.update([id, given](std::vector<Proposal>& proposals) -> WorkspaceResult<Proposal> {
        const auto found = std::ranges::find(proposals, id, &Proposal::id);
        if (found == proposals.end()) {
            return workspace_failure(NotFound, "PROPOSAL_NOT_FOUND", "proposal not found: {}", id);
        }
        *found = TRY(with_fields(*found, given));
        return *found;
    });
}

}  // namespace orva
