#pragma once

#include <memory>

#include "core/tool.h"
#include "workspace/proposal_store.h"

namespace orva {

/// `propose`: files a proposal for the user.
[[nodiscard]] std::unique_ptr<Tool> make_propose_tool(ProposalStore proposals);

}  // namespace orva
