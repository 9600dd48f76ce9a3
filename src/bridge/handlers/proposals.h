#pragma once

// The routes of the proposals, below "/api/v1/proposals".

#include <vector>

#include "bridge/state.h"
#include "bridge/workspace_reply.h"
#include "net/extractors.h"

namespace orva {

Task<WorkspaceResult<std::vector<Proposal>>> get_proposals(BridgeState& state);
Task<WorkspaceResult<Proposal>> create_proposal(BridgeState& state, JsonBody<ProposalFields> body);
Task<WorkspaceResult<Proposal>> update_proposal(BridgeState& state, PathParam id,
                                                JsonBody<ProposalFields> body);

/// The proposal stays in the list, cancelled.
Task<WorkspaceResult<Proposal>> delete_proposal(BridgeState& state, PathParam id);

}  // namespace orva
