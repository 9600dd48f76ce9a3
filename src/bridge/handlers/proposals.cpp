#include "bridge/handlers/proposals.h"

namespace orva {

Task<WorkspaceResult<std::vector<Proposal>>> get_proposals(BridgeState& state) {
    return state.proposals.list();
}

Task<WorkspaceResult<Proposal>> create_proposal(BridgeState& state, JsonBody<ProposalFields> body) {
    return state.proposals.create(*body);
}

Task<WorkspaceResult<Proposal>> update_proposal(BridgeState& state, PathParam id,
                                                JsonBody<ProposalFields> body) {
    return state.proposals.update(*id, *body);
}

Task<WorkspaceResult<Proposal>> delete_proposal(BridgeState& state, PathParam id) {
    return state.proposals.update(*id, {.status = "cancelled"});
}

}  // namespace orva
